/*
 * Flushes files that were put in place without a flush of their own, using up to eight worker
 * threads that start as files are added and take them from a shared queue while the caller goes
 * on. `run` sets the closing flag so the workers empty the queue and return, joins them, flushes
 * whatever is still queued on the calling thread, then flushes each recorded folder once and
 * returns the first failure noted. All shared state sits in State behind one mutex, and the
 * workers hold a raw pointer to it, so they are joined in `run`, which the destructor calls. The
 * enabled switch is process-wide and read by both `how` and `add`.
 */
#include "util/deferred_flush.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/error_text.hpp"
#include "os/file_io.hpp"

namespace vexo {
namespace {

// Each `add` starts one more worker until this many exist, and later files wait in the queue for
// whichever worker frees up first.
constexpr std::size_t kFlushThreads = 8;
std::atomic<bool> g_enabled{true};

}  // namespace

struct DeferredFlush::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::filesystem::path> queue;
  std::set<std::filesystem::path> folders;
  bool closing = false;
  std::vector<std::thread> workers;
  // Only the first failure is kept, because `note` leaves a text already set untouched.
  std::optional<std::string> failure;

  void flush(const std::filesystem::path& file) {
    if (int error = os::sync_file(file); error != 0) note(error);
  }
  void note(int error) {
    std::lock_guard lock(mutex);
    if (!failure) failure = os::os_error_text(error);
  }
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // With closing set, a worker still takes queued files until the queue is empty, so a file
      // added before `run` is flushed by some worker.
      wake.wait(lock, [&] { return closing || !queue.empty(); });
      if (queue.empty()) return;  // closing, nothing left
      auto file = std::move(queue.front());
      queue.pop_front();
      // The mutex is released during the slow disk flush so that `add` and the other workers are
      // not held up.
      lock.unlock();
      flush(file);
      lock.lock();
    }
  }
};

DeferredFlush::DeferredFlush() : state_(std::make_unique<State>()) {}

DeferredFlush::~DeferredFlush() { (void)run(); }

void DeferredFlush::set_enabled(bool enabled) { g_enabled = enabled; }

FileWrite DeferredFlush::how(FileWrite how) const {
  // With the workers on, the writer skips both its file and folder flush because `run` does them;
  // with them off, the writer does both itself.
  how.sync = !g_enabled;
  how.sync_folder = !g_enabled;
  return how;
}

void DeferredFlush::add(std::filesystem::path file) {
  if (!g_enabled) return;  // flushed by its writer already
  std::lock_guard lock(state_->mutex);
  state_->folders.insert(file.parent_path());
  state_->queue.push_back(std::move(file));
  if (state_->workers.size() < kFlushThreads) {
    try {
      state_->workers.emplace_back([state = state_.get()] { state->work(); });
    } catch (const std::system_error&) {
      // No thread to be had: `run` flushes what is left itself.
    }
  }
  state_->wake.notify_one();
}

Status DeferredFlush::run() {
  std::set<std::filesystem::path> folders;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    // Setting closing makes each worker drain the queue and return; it is cleared again after the
    // joins so that this object can take new files and be run again.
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
    state_->closing = false;
    // Files no worker took, as when no thread could be started, are flushed here on the calling
    // thread.
    left.swap(state_->queue);
  }
  for (const auto& file : left) state_->flush(file);
  // The renames live in the folders' entries.
  for (const auto& folder : folders)
    if (int error = os::sync_folder(folder.empty() ? std::filesystem::path(".") : folder); error != 0)
      state_->note(error);
  std::lock_guard lock(state_->mutex);
  // The failure is cleared as it is returned, so a later `run` reports only failures that are new.
  if (auto failure = std::exchange(state_->failure, std::nullopt)) return fail(*failure);
  return {};
}

}  // namespace vexo
