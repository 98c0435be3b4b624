/*
 * Streams an HTTP body into a FileReplacement temporary beside its target, hashing and counting it
 * on the way, and flushes committed files in batches. FileSink::body hands the transfer a writer
 * bound to this object that sends each piece through take. The temporary opens on the first piece
 * or on commit, and after a write failure the failure is kept while hashing goes on. DeferredFlush
 * queues committed paths for up to eight worker threads that sync them. Its run joins those
 * workers, syncs whatever they left, then each parent folder once.
 */
#include "net/file_sink.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "os/file_io.hpp"

namespace vexo::net {

FileSink::FileSink(std::filesystem::path target, FileWrite how, bool hash, std::optional<std::uint64_t> size)
    : target_(std::move(target)), how_(how), size_(size) {
  // Only a hashing sink holds a stream, so sha1_hex gives an empty string otherwise.
  if (hash) sha1_.emplace();
}

BodySink FileSink::body() {
  return BodySink{.write = [this](std::string_view piece) { return take(piece); }};
}

void FileSink::open() {
  // Once a temporary exists or opening has failed, later calls do nothing, so opening is tried
  // once and its failure text is what commit reports.
  if (file_ || write_error_) return;
  auto opened = FileReplacement::open(target_, how_);
  if (opened) file_.emplace(std::move(*opened));
  else write_error_ = opened.error();
}

Status FileSink::take(std::string_view piece) {
  if (sha1_) sha1_->update(piece);
  received_ += piece.size();
  // Counting comes before the check, so the piece that crosses the limit is hashed and counted
  // too: with size 100, pieces of 60 and 50 leave received_ at 110 and fail the transfer.
  if (size_ && received_ > *size_) {
    overran_ = true;
    file_.reset();  // the temporary goes at once
    return fail("the body is longer than its size");
  }
  // The temporary is made by the first piece: an answer that fails before its body makes none.
  open();
  // After the first write failure the temporary is dropped and later pieces are only hashed and
  // counted; success is still returned, so the transfer reads the body to its end.
  if (file_ && !write_error_)
    if (auto written = file_->write(piece); !written) {
      write_error_ = written.error();
      file_.reset();
    }
  return {};
}

std::string FileSink::sha1_hex() { return sha1_ ? sha1_->hex() : std::string(); }

Status FileSink::commit() {
  open();  // an empty body comes without a piece
  // A failed open or write during the transfer surfaces only here.
  if (write_error_) return fail(*write_error_);
  auto committed = file_->commit();
  file_.reset();
  return committed;
}

namespace {

constexpr std::size_t kFlushThreads = 8;

}  // namespace

struct DeferredFlush::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::filesystem::path> queue;
  std::set<std::filesystem::path> folders;
  bool closing = false;
  std::vector<std::thread> workers;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The wait also wakes on closing, but a worker returns only once the queue is empty, so
      // workers drain it before leaving.
      wake.wait(lock, [&] { return closing || !queue.empty(); });
      if (queue.empty()) return;  // closing, nothing left
      auto file = std::move(queue.front());
      queue.pop_front();
      // The lock is released around the disk sync so add can queue more files and other workers
      // can take them meanwhile.
      lock.unlock();
      os::sync_file(file);
      lock.lock();
    }
  }
};

DeferredFlush::DeferredFlush() : state_(std::make_unique<State>()) {}

DeferredFlush::~DeferredFlush() { run(); }

void DeferredFlush::add(std::filesystem::path file) {
  std::lock_guard lock(state_->mutex);
  state_->folders.insert(file.parent_path());
  state_->queue.push_back(std::move(file));
  // Each add may start one more worker until eight exist; later files go to the running ones.
  if (state_->workers.size() < kFlushThreads) {
    try {
      state_->workers.emplace_back([state = state_.get()] { state->work(); });
    } catch (const std::system_error&) {
      // No thread to be had: `run` flushes what is left itself.
    }
  }
  state_->wake.notify_one();
}

void DeferredFlush::run() {
  std::set<std::filesystem::path> folders;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    // Setting closing and notifying every worker makes each finish the queue and return; the list
    // is taken under the lock so they can be joined outside it.
    state_->closing = true;
    workers = std::move(state_->workers);
    state_->workers.clear();
    folders = std::move(state_->folders);
    state_->folders.clear();
  }
  state_->wake.notify_all();
  for (auto& w : workers) w.join();
  std::deque<std::filesystem::path> left;
  {
    std::lock_guard lock(state_->mutex);
    // closing is cleared again so later adds can start workers and a later run, such as the
    // destructor's, works the same way.
    state_->closing = false;
    left.swap(state_->queue);
  }
  // Only files no worker took are left here, as when no thread could be started.
  for (const auto& file : left) os::sync_file(file);
  // The renames live in the folders' entries.
  for (const auto& folder : folders) os::sync_folder(folder);
}

}  // namespace vexo::net
