#include "net/download.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "net/curl_library.hpp"
#include "net/download_steps.hpp"
#include "util/atomic_file.hpp"
#include "util/digest.hpp"
#include "util/stack_thread.hpp"

namespace vexo::net {
namespace {

// A batch runs one thread per slot: each takes the next item in list order and carries it through
// presence test, transfer, digest and write, so at most `limit` downloads are unfinished and a
// large file being hashed or written never holds up the transfers of the other slots.
//
// Each slot keeps its own connections alive from one item to the next (so a batch holds at most
// about `limit` of them); the slots share the DNS and TLS session caches. libcurl documents a
// connection cache shared between threads as unsafe, so connections themselves are not shared.
class SharedCaches {
 public:
  SharedCaches() = default;
  ~SharedCaches() {
    if (share_) curl().share_cleanup(share_);
  }
  SharedCaches(const SharedCaches&) = delete;
  SharedCaches& operator=(const SharedCaches&) = delete;

  // Made by the batch's first transfer (curl is loaded by then): a batch of present files needs none.
  CURLSH* get() {
    std::call_once(made_, [this] {
      share_ = curl().share_init();
      if (!share_) return;
      curl().share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCaches::lock);
      curl().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCaches::unlock);
      curl().share_setopt(share_, CURLSHOPT_USERDATA, this);
      curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
    return share_;
  }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<SharedCaches*>(user)->mutexes_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<SharedCaches*>(user)->mutexes_[data % kLocks].unlock();
  }
  static constexpr int kLocks = 8;
  std::once_flag made_;
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[kLocks];
};

// A body goes to a temporary file beside its target as it arrives, hashed on the way, and takes
// the target's place only once it is whole and its digest matches: a large jar never sits in memory.
struct Transfer {
  CURL* easy = nullptr;
  const std::filesystem::path* path = nullptr;
  std::optional<FileReplacement> file;
  std::optional<Sha1Stream> sha1;  // only when a digest is known
  bool status_failed = false;          // a 4xx or 5xx answer, whose body is not kept
  std::optional<std::string> write_error;  // the first; the rest of the body is still hashed
  char error[CURL_ERROR_SIZE] = {};

  void open_file() {
    if (file || write_error) return;
    auto opened = FileReplacement::open(*path, {.sync = false, .create_folders = false});  // made by the slot
    if (opened) file.emplace(std::move(*opened));
    else write_error = opened.error();
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->file && !t->write_error && !t->status_failed) {
    long status = 0;
    curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->status_failed = status >= 400 && status <= 599;
    if (!t->status_failed) t->open_file();
  }
  if (t->status_failed) return n;
  if (t->sha1) t->sha1->update(std::string_view(data, n));
  if (t->file && !t->write_error)
    if (auto written = t->file->write(std::string_view(data, n)); !written) {
      t->write_error = written.error();
      t->file.reset();
    }
  return n;
}

// The client's own wording for a failed transfer (as HttpClient::send gives it).
std::string cause_text(CURLcode code, const char* buffer) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (buffer && *buffer) return buffer;
  return curl().easy_strerror(code);
}

class Slot {
 public:
  Slot(const HttpClient& client, SharedCaches* caches) : client_(client), caches_(caches) {}
  ~Slot() {
    if (easy_) curl().easy_cleanup(easy_);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  Status download(const DownloadItem& item) {
    if (present_file_acceptable(item.path, item.sha1)) return {};
    std::error_code ignored;
    if (item.path.has_parent_path()) std::filesystem::create_directories(item.path.parent_path(), ignored);

    // The handle is made by the first transfer: a batch of present files needs none.
    if (auto library = load_curl(); !library)
      return fail(send_failure(item.url, HttpError{HttpError::Kind::Send, item.url, library.error()}.text()));
    if (easy_) curl().easy_reset(easy_);
    else easy_ = curl().easy_init();
    if (!easy_) return fail(send_failure(item.url, HttpError{HttpError::Kind::Send, item.url, "cannot create a transfer"}.text()));
    Transfer transfer;
    transfer.easy = easy_;
    transfer.path = &item.path;
    if (has_digest(item.sha1)) transfer.sha1.emplace();
    client_.configure(easy_);
    if (caches_) curl().easy_setopt(easy_, CURLOPT_SHARE, caches_->get());
    curl().easy_setopt(easy_, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl().easy_setopt(easy_, CURLOPT_URL, item.url.c_str());
    curl().easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl().easy_setopt(easy_, CURLOPT_ERRORBUFFER, transfer.error);
    curl().easy_setopt(easy_, CURLOPT_WRITEFUNCTION, on_body);
    curl().easy_setopt(easy_, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl().easy_perform(easy_);

    long status = 0;
    curl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    std::string final_url = effective ? effective : item.url;
    // A redirect that could not be followed got no answer either.
    const bool redirect_not_followed = status >= 300 && status < 400;
    if (code != CURLE_OK && (status == 0 || redirect_not_followed))
      return fail(send_failure(item.url, HttpError{HttpError::Kind::Send, item.url, cause_text(code, transfer.error)}.text()));
    if (status >= 400 && status <= 599)
      return fail(status_failure(item.url, HttpError{HttpError::Kind::Status, final_url, "", status}.text()));
    if (code != CURLE_OK)
      return fail(read_failure(item.url, HttpError{HttpError::Kind::Body, final_url, cause_text(code, transfer.error)}.text()));
    if (transfer.sha1)
      if (std::string received = transfer.sha1->hex(); !digest_equals(received, *item.sha1))
        return fail(digest_failure(item.url, *item.sha1, received));
    transfer.open_file();  // an empty body comes without a piece
    if (transfer.write_error) return fail(write_failure(item.path, *transfer.write_error));
    if (auto committed = transfer.file->commit(); !committed) return fail(write_failure(item.path, committed.error()));
    return {};
  }

 private:
  const HttpClient& client_;
  SharedCaches* caches_;
  CURL* easy_ = nullptr;
};

}  // namespace

Status download_file(const HttpClient& client, const std::string& url, const std::filesystem::path& path,
                     const std::optional<std::string>& sha1) {
  return Slot(client, nullptr).download(DownloadItem{url, path, sha1, false});
}

std::vector<Status> download_all(const HttpClient& client, const std::vector<DownloadItem>& items, std::size_t limit) {
  std::vector<Status> outcomes;
  if (items.empty()) return outcomes;
  outcomes.reserve(items.size());
  std::size_t slots = std::min(std::max<std::size_t>(limit, 1), items.size());
  SharedCaches caches;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  auto work = [&] {
    Slot slot(client, &caches);
    for (std::size_t i; (i = next.fetch_add(1)) < items.size();) {
      Status outcome = slot.download(items[i]);
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(outcome));
    }
  };
  // A slot needs little stack: the transfer's buffers and the bodies live on the heap.
  std::vector<StackThread> threads;
  threads.reserve(slots - 1);
  for (std::size_t s = 1; s < slots; ++s) threads.emplace_back(std::size_t{1} << 20, work);
  work();  // the calling task is one of the slots (and the only one if no thread would start)
  threads.clear();
  return outcomes;
}

}  // namespace vexo::net
