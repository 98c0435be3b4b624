#pragma once
// HTTP over libcurl. A client holds only its options, so it is cheap to build, copy and share
// between threads; each request it sends runs in a session of its own (net/http_session.hpp),
// which code with many requests to one peer keeps instead, to keep its connection.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::net {

struct Header {
  std::string name;
  std::string value;
};

struct HttpClientOptions {
  std::optional<std::string> user_agent;
  // Total time of a request: from connecting until the whole body has been read.
  std::optional<std::chrono::milliseconds> timeout;
  // Nothing received (or sent) for this long ends a request: for long downloads, which have no
  // total limit but must not hang on a dead peer.
  std::optional<std::chrono::milliseconds> stall_timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Follow a redirect only to a secure address (HTTPS or loopback): for requests that carry a
  // password or a token, which a redirect must not carry over plain HTTP, and for answers whose
  // only protection is the transport.
  bool secure_redirects_only = false;
  // The most bytes of an answer kept in memory, counted after content decoding: a longer body
  // ends the transfer (Kind::TooLarge). This is the one cap of a body held in memory; a body that
  // goes to a sink is bounded by the sink (net/download_sink.hpp).
  std::optional<std::uint64_t> body_limit;
  // How much of an error answer's body (any status outside 2xx) is read, for peers whose error
  // answers are parsed (JSON objects that say what went wrong); others read `kErrorBodyLimit`.
  std::optional<std::uint64_t> error_body_limit;
};

// How much of an error answer's body is read by default; the rest is never asked for.
inline constexpr std::uint64_t kErrorBodyLimit = 64 * 1024;
// The most characters of a body that an error text quotes: it is meant for a toast.
inline constexpr std::size_t kQuotedBodyLimit = 300;


struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
};

// Where a successful (2xx) answer's body goes instead of memory: each piece as it arrives, after
// any content decoding. Bodies of other answers stay in `HttpResponse::body`, cut at
// the error body limit. A failed `write` ends the transfer (Kind::Write with its text).
struct BodySink {
  std::function<Status(std::string_view)> write;
  // (bytes so far, the announced length when the body is not content-encoded), after each piece.
  std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress;
};

struct HttpError {
  enum class Kind {
    Send,    // no answer: connection, TLS, time-out before a status arrived
    Body,    // a status arrived, reading the body failed (time-outs included)
    Decode,  // the body is not what was asked for (JSON)
    Status,  // a 4xx or 5xx status turned into an error
    TooLarge,  // the body went past its limit; worded as a body that could not be read
    Write,     // the sink could not take the body (its own error text in `detail`)
  };
  Kind kind = Kind::Send;
  std::string url;
  std::string detail;  // the cause, without the address
  long status = 0;     // for Kind::Status

  // The client's error text, naming the address where the wording does.
  std::string text() const;
  // The same text with the request's address left out (it may hold a secret).
  std::string text_without_url() const;
};

struct HttpResponse {
  long status = 0;
  std::string url;  // the final address after redirects
  std::string location;  // where a redirect that was not followed points
  std::vector<Header> headers;
  std::string body;
  // Set when the status and headers arrived but the body could not be read in full.
  std::optional<HttpError> body_error;

  bool success() const { return status >= 200 && status < 300; }
  std::optional<std::string> header(std::string_view name) const;
  // The body parsed as JSON, or the client's "error decoding response body".
  std::expected<json, HttpError> json_body() const;
  // The body as text, or the body error.
  std::expected<std::string, HttpError> text_body() const;
  // The client's error for a 4xx/5xx status: "HTTP status client error (404 Not Found) for url (...)".
  HttpError status_error() const;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  // The same client with another limit for answers held in memory.
  HttpClient with_body_limit(std::uint64_t bytes) const;

  // Redirects are followed hop by hop, only to web addresses (and, with `secure_redirects_only`,
  // only to secure ones); one that cannot be followed is a request that got no answer (Kind::Send).
  HttpResult send(const HttpRequest& request) const;
  HttpResult send(const HttpRequest& request, const BodySink& sink) const;
  HttpResult get(std::string url, std::vector<Header> headers = {}) const;
  HttpResult post_json(std::string url, const json& body, std::vector<Header> headers = {}) const;
  HttpResult post_form(std::string url, const std::vector<std::pair<std::string, std::string>>& fields,
                       std::vector<Header> headers = {}) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClientOptions options_;
};

// `text` (a body, or a text that quotes one) cut to `kQuotedBodyLimit` characters, never inside
// a UTF-8 sequence, with "…" where it was cut.
std::string quoted_body(std::string_view text);
// "32 MiB", "64 KiB" or "1000 bytes": a limit as its error text gives it.
std::string size_text(std::uint64_t bytes);
// "Not Found" for 404; empty for a code without a standard reason phrase.
std::string_view reason_phrase(long status);
// "404 Not Found", or "599 <unknown status code>".
std::string status_text(long status);
// application/x-www-form-urlencoded encoding of one value.
std::string form_encode(std::string_view value);
// An http or https address.
bool is_web_address(std::string_view url);
// Same scheme, host and port: a header meant for one origin is not handed to another.
bool same_origin(std::string_view a, std::string_view b);
// HTTPS, or any address on loopback (127.0.0.0/8, ::1, localhost), which counts as secure.
bool is_secure_address(std::string_view url);
// Why `url` does not read as an address, in curl's words; none when it does.
std::optional<std::string> url_error(const std::string& url);

}  // namespace vexo::net
