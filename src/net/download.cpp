#include "net/download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "net/download_steps.hpp"

namespace vexo::net {
namespace {

// The blocking part of a download (hashing a present file, checking and writing a body) runs on
// these threads, so one large file never holds up the transfers of the others. With no threads
// the work runs on the caller.
class Workers {
 public:
  explicit Workers(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void post(std::function<void()> job) {
    if (threads_.empty()) return job();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

struct Transfer {
  std::size_t item = 0;
  CURL* easy = nullptr;
  std::string body;
  char error[CURL_ERROR_SIZE] = {};
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

// The client's own wording for a failed transfer (see HttpClient::send).
std::string cause_text(CURLcode code, const char* buffer) {
  if (code == CURLE_OPERATION_TIMEDOUT) return "operation timed out";
  if (buffer && *buffer) return buffer;
  return curl_easy_strerror(code);
}

// What a finished transfer means before its body is looked at: an error text, or nothing.
std::optional<std::string> transfer_failure(const std::string& url, CURL* easy, CURLcode code, const char* error) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  std::string final_url = effective ? effective : url;
  if (code != CURLE_OK && status == 0)
    return send_failure(url, HttpError{HttpError::Kind::Send, url, cause_text(code, error)}.text());
  if (status >= 400 && status <= 599)
    return status_failure(url, HttpError{HttpError::Kind::Status, final_url, "", status}.text());
  if (code != CURLE_OK)
    return read_failure(url, HttpError{HttpError::Kind::Body, final_url, cause_text(code, error)}.text());
  return std::nullopt;
}

class Batch {
 public:
  Batch(const HttpClient& client, const std::vector<DownloadItem>& items, std::size_t limit)
      : client_(client), items_(items), limit_(std::max<std::size_t>(limit, 1)),
        workers_(limit_ > 1 ? std::min<std::size_t>(limit_, std::max(2u, std::thread::hardware_concurrency())) : 0) {
    multi_ = curl_multi_init();
  }
  ~Batch() {
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
  }

  std::vector<Status> run() {
    std::vector<Status> outcomes;
    outcomes.reserve(items_.size());
    std::size_t next = 0, unfinished = 0;
    while (outcomes.size() < items_.size()) {
      while (unfinished < limit_ && next < items_.size()) {
        ++unfinished;
        check(next++);
      }
      bool progressed = drain(outcomes, unfinished);
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        finish_transfer(msg->easy_handle, msg->data.result);
        progressed = true;
      }
      progressed = drain(outcomes, unfinished) || progressed;
      if (!progressed && outcomes.size() < items_.size()) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    return outcomes;
  }

 private:
  enum class Kind { Present, Fetch, Done };
  struct Event {
    Kind kind;
    std::size_t item;
    Status outcome;
  };

  void report(Event event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    curl_multi_wakeup(multi_);
  }

  // The presence test, and the parent folder for a file that will be fetched.
  void check(std::size_t index) {
    workers_.post([this, index] {
      const auto& item = items_[index];
      if (present_file_acceptable(item.path, item.sha1)) return report({Kind::Present, index, {}});
      std::error_code ignored;
      if (item.path.has_parent_path()) std::filesystem::create_directories(item.path.parent_path(), ignored);
      report({Kind::Fetch, index, {}});
    });
  }

  void start_transfer(std::size_t index) {
    auto transfer = std::make_unique<Transfer>();
    transfer->item = index;
    if (!idle_.empty()) {
      transfer->easy = idle_.back();
      idle_.pop_back();
      curl_easy_reset(transfer->easy);
    } else {
      transfer->easy = curl_easy_init();
    }
    CURL* easy = transfer->easy;
    client_.configure(easy);
    curl_easy_setopt(easy, CURLOPT_URL, items_[index].url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_multi_add_handle(multi_, easy);
    transfer.release();
  }

  void finish_transfer(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
    std::shared_ptr<Transfer> transfer(raw);
    curl_multi_remove_handle(multi_, easy);
    const auto& item = items_[transfer->item];
    auto failure = transfer_failure(item.url, easy, code, transfer->error);
    transfer->easy = nullptr;
    idle_.push_back(easy);
    if (failure) return report({Kind::Done, transfer->item, fail(*failure)});
    workers_.post([this, transfer] {
      const auto& item = items_[transfer->item];
      Status stored = store_body(item.url, item.path, item.sha1, transfer->body);
      transfer->body = std::string();
      report({Kind::Done, transfer->item, std::move(stored)});
    });
  }

  bool drain(std::vector<Status>& outcomes, std::size_t& unfinished) {
    std::deque<Event> events;
    {
      std::lock_guard lock(mutex_);
      events.swap(events_);
    }
    for (auto& event : events) {
      if (event.kind == Kind::Fetch) {
        start_transfer(event.item);
        continue;
      }
      outcomes.push_back(std::move(event.outcome));
      --unfinished;
    }
    return !events.empty();
  }

  const HttpClient& client_;
  const std::vector<DownloadItem>& items_;
  std::size_t limit_;
  CURLM* multi_ = nullptr;
  std::vector<CURL*> idle_;
  std::mutex mutex_;
  std::deque<Event> events_;
  Workers workers_;  // last: its threads stop before anything they use goes away
};

}  // namespace

Status download_file(const HttpClient& client, const std::string& url, const std::filesystem::path& path,
                     const std::optional<std::string>& sha1) {
  std::vector<DownloadItem> one{DownloadItem{url, path, sha1, false}};
  return download_all(client, one, 1).front();
}

std::vector<Status> download_all(const HttpClient& client, const std::vector<DownloadItem>& items, std::size_t limit) {
  if (items.empty()) return {};
  return Batch(client, items, limit).run();
}

}  // namespace vexo::net
