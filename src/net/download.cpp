#include "net/download.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "net/download_steps.hpp"
#include "net/file_sink.hpp"
#include "net/http_session.hpp"

namespace vexo::net {
namespace {

// One download on a session: presence test, transfer streamed to a temporary and hashed, digest,
// then the rename. Each failure keeps its text and its place in the order of the steps.
Status download_on(HttpSession& session, const DownloadItem& item) {
  if (present_file_acceptable(item.path, item.sha1)) return {};
  std::error_code ignored;
  if (item.path.has_parent_path()) std::filesystem::create_directories(item.path.parent_path(), ignored);

  // No flush per file: the rename alone keeps a half-written file from standing under the
  // target's name, and a file with a digest is checked again by the next installation.
  FileSink file(item.path, {.sync = false, .create_folders = false}, has_digest(item.sha1), item.size);
  const BodySink sink = file.body();
  auto answer = session.send(HttpRequest{.url = item.url}, &sink);
  if (!answer) return fail(send_failure(item.url, answer.error().text()));
  if (answer->status >= 400 && answer->status <= 599)
    return fail(status_failure(item.url, answer->status_error().text()));
  if (file.overran()) {
    if (has_digest(item.sha1)) return fail(digest_failure(item.url, *item.sha1, file.sha1_hex()));
    return fail(size_failure(item.url, *item.size));
  }
  if (answer->body_error) return fail(read_failure(item.url, answer->body_error->text()));
  // A final answer outside 2xx that is not an error (a redirect with nowhere to go) keeps its body.
  if (!answer->success()) (void)file.take(answer->body);
  if (has_digest(item.sha1))
    if (std::string received = file.sha1_hex(); !digest_equals(received, *item.sha1))
      return fail(digest_failure(item.url, *item.sha1, received));
  if (auto committed = file.commit(); !committed) return fail(write_failure(item.path, committed.error()));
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
// one item to the next (so a batch holds about `limit` of them); the slots share the DNS and TLS
// session caches.
std::vector<Status> download_all(const HttpClient& client, const std::vector<DownloadItem>& items, std::size_t limit) {
  std::vector<Status> outcomes;
  if (items.empty()) return outcomes;
  outcomes.reserve(items.size());
  std::size_t slots = std::min(std::max<std::size_t>(limit, 1), items.size());
  HttpShare share;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  auto work = [&] {
    HttpSession session(client, &share);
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
