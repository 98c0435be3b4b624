#pragma once
// A thread with a stack of a chosen size, joined when the object goes. Threads that live for one
// batch get small stacks so that the C library hands the stacks of one batch on to the next: with
// the default 8 MiB a dozen of them outgrow its cache, and every batch then pays for mapping and
// unmapping them.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace vexo {

class StackThread {
 public:
  StackThread(std::size_t stack_bytes, std::function<void()> body);
  ~StackThread();
  StackThread(StackThread&& other) noexcept;
  StackThread& operator=(StackThread&&) = delete;
  StackThread(const StackThread&) = delete;
  StackThread& operator=(const StackThread&) = delete;

  // False when the system would not start another thread; the body then never runs.
  bool started() const { return started_; }

 private:
  std::unique_ptr<std::function<void()>> body_;
  pthread_t id_{};
  bool started_ = false;
};

}  // namespace vexo
