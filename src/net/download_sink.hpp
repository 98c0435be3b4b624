#pragma once
// Where every download is finished. A download is a request whose body goes to a sink as it
// arrives: to a temporary beside its target (hashed on the way), to a file its caller opened, or
// into memory under the client's body limit. `fetch` sends it and finishes it in one place:
// status, body, size, digest, then the commit. The failure is typed; each caller words it with
// its own texts.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "net/http_session.hpp"
#include "util/atomic_file.hpp"
#include "util/digest.hpp"

namespace vexo::net {

// What a body must satisfy before it is used.
struct Expect {
  std::optional<std::string> digest;  // hexadecimal in either letter case; absent or empty: none known
  DigestKind digest_kind = DigestKind::Sha1;
  // The body's known length: a longer body ends the transfer and fails, whatever its digest.
  std::optional<std::uint64_t> size;
  // The most bytes taken at all, for a file of unknown length (memory bodies have the client's).
  std::optional<std::uint64_t> limit;
  // Every final status outside 2xx fails; otherwise only 4xx and 5xx do, and any other final
  // answer (a redirect with nowhere to go) is taken as the body.
  bool success_only = false;

  bool has_digest() const { return digest && !digest->empty(); }
};

struct DownloadFailure {
  enum class Kind {
    Send,      // no answer: `text` is the client's error text
    Status,    // the status refused: `text` is the client's text for it, `status` the code
    Read,      // the body could not be read: the client's error text
    TooLarge,  // past `Expect::limit`: `text` in the client's words for a body past a limit
    Size,      // longer than `Expect::size`
    Digest,    // `received` is the body's digest
    Write,     // the file could not be written or put in place: the system's text
  };
  Kind kind = Kind::Send;
  std::string text;
  long status = 0;
  std::string received;
};
using Finished = std::expected<void, DownloadFailure>;

class DownloadSink {
 public:
  // To a temporary beside `target`, put in its place by a successful finish.
  DownloadSink(std::filesystem::path target, FileWrite how, Expect expect);
  // Into a file the caller opened and puts in place itself (`take_file`).
  DownloadSink(FileReplacement file, Expect expect);
  // Into memory (`body`), under the client's body limit.
  explicit DownloadSink(Expect expect);
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;

  // (bytes so far, the announced length when known) after each piece of a body that goes to a file.
  std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress;

  // Sends `request` on `session` and finishes the download. A sink serves one fetch.
  Finished fetch(HttpSession& session, const HttpRequest& request);

  std::string& body() { return body_; }
  // The caller's file, written in full and not yet in place; empty unless a fetch succeeded.
  std::optional<FileReplacement> take_file() { return std::move(file_); }
  std::uint64_t received() const { return received_; }
  // The address that answered, after redirects; empty when none did.
  const std::string& url() const { return url_; }

 private:
  enum class To { Target, Caller, Memory };
  Status take(std::string_view piece);
  void open();
  Finished finish(HttpResult answer);

  To to_;
  std::filesystem::path target_;
  FileWrite how_;
  Expect expect_;
  std::optional<FileReplacement> file_;
  std::optional<DigestStream> digest_;
  std::optional<std::string> write_error_;
  std::string body_;
  std::string url_;
  std::uint64_t received_ = 0;
  bool overran_ = false;
  bool committed_ = false;
};

}  // namespace vexo::net
