/*
 * A task queue served by threads that submit starts on demand. Workers take tasks under one mutex
 * and run them with it released. A worker exits only once stopping is set and the queue is empty,
 * so the destructor lets queued work finish.
 */
#include "commands/worker_pool.hpp"

namespace vexo::commands {

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // idle_ counts workers waiting in work(); with none waiting, a first submit (queue size 1)
    // starts a thread.
    if (idle_ < queue_.size()) workers_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping and nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace vexo::commands
