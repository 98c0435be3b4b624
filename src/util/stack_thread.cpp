/*
 * Starts a pthread with the requested stack size that runs a heap-held body. The destructor joins
 * it, and a move hands that duty to the new object.
 */
#include "util/stack_thread.hpp"

namespace vexo {
namespace {

void* run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

StackThread::StackThread(std::size_t stack_bytes, std::function<void()> body)
    : body_(std::make_unique<std::function<void()>>(std::move(body))) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  // The thread holds the heap address of the body, which stays put when the object moves.
  started_ = pthread_create(&id_, &attr, run_body, body_.get()) == 0;
  pthread_attr_destroy(&attr);
}

StackThread::StackThread(StackThread&& other) noexcept
    : body_(std::move(other.body_)), id_(other.id_), started_(other.started_) {
  // The moved-from object must not join the same thread again.
  other.started_ = false;
}

StackThread::~StackThread() {
  if (started_) pthread_join(id_, nullptr);
}

}  // namespace vexo
