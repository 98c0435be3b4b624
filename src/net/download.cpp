#include "net/download.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/download_sink.hpp"
#include "net/http_session.hpp"
#include "util/digest.hpp"
#include "util/utf8_path.hpp"

namespace vexo::net {
namespace {

// The file at `path` may stay: something exists there and either no digest is known or the
// file's digest matches.
bool present_file_acceptable(const std::filesystem::path& path, const Expect& expect) {
  if (!expect.has_digest()) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  // A file that cannot be opened is missing or unreadable, and either way fetched again: no
  // separate presence test.
  auto actual = file_sha1_hex(path);
  return actual && digest_equals(*actual, *expect.digest);
}

// The installation's words for each failure of the finish.
std::string failure_text(const DownloadItem& item, const DownloadFailure& f) {
  using Kind = DownloadFailure::Kind;
  switch (f.kind) {
    case Kind::Send:
      return "Download " + item.url + ": " + f.text;
    case Kind::Status:
      return "HTTP " + item.url + ": " + f.text;
    case Kind::Read:
    case Kind::TooLarge:
      return "Read " + item.url + ": " + f.text;
    case Kind::Size:
      return "Size " + item.url + ": expected " + std::to_string(*item.size) + " bytes, received more";
    case Kind::Digest:
      return "SHA1 " + item.url + ": expected " + *item.sha1 + ", received " + f.received;
    case Kind::Write:
      return "Write " + path_to_utf8(item.path) + ": " + f.text;
  }
  return f.text;
}

// One download on a session: the presence test, then the transfer to its one finish.
Status download_on(HttpSession& session, const DownloadItem& item) {
  const Expect expect{.digest = item.sha1, .size = item.size};
  if (present_file_acceptable(item.path, expect)) return {};
  std::error_code ignored;
  if (item.path.has_parent_path()) std::filesystem::create_directories(item.path.parent_path(), ignored);

  // No flush per file: the rename alone keeps a half-written file from standing under the
  // target's name, and a file with a digest is checked again by the next installation.
  DownloadSink sink(item.path, {.sync = false, .create_folders = false}, expect);
  if (auto done = sink.fetch(session, HttpRequest{.url = item.url}); !done)
    return fail(failure_text(item, done.error()));
  return {};
}

}  // namespace

Status download_file(const HttpClient& client, const std::string& url, const std::filesystem::path& path,
                     const std::optional<std::string>& sha1, std::optional<std::uint64_t> size) {
  HttpSession session(client);
  return download_on(session, DownloadItem{url, path, sha1, false, size});
}

// A batch runs one thread per slot: each takes the next item in list order and carries it through
// to its end, so at most `limit` downloads are unfinished and a large file being hashed or written
// never holds up the transfers of the other slots. Each slot's session keeps its connection from
// one item to the next (so a batch holds about `limit` of them). DNS and TLS caches shared between
// the slots, and 256 KiB body pieces, were measured (A/B, 9 and 11 alternating rounds each) at
// 0.93 to 1.07 and 0.96 to 0.98 of a cold install's time without them, and the pieces at 0.99 to
// 1.05 of a pack import's: they went.
std::vector<Status> download_all(const HttpClient& client, const std::vector<DownloadItem>& items, std::size_t limit) {
  std::vector<Status> outcomes;
  if (items.empty()) return outcomes;
  outcomes.reserve(items.size());
  std::size_t slots = std::min(std::max<std::size_t>(limit, 1), items.size());
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  auto work = [&] {
    HttpSession session(client);
    for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
      Status outcome = download_on(session, items[i]);
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(outcome));
    }
  };
  std::vector<std::jthread> threads;
  threads.reserve(slots - 1);
  try {
    for (std::size_t s = 1; s < slots; ++s) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than slots: the ones that started, and this one, take every item all the same.
  }
  work();  // the calling task is one of the slots (and the only one if no thread would start)
  threads.clear();
  return outcomes;
}

}  // namespace vexo::net
