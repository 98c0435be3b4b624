#include "platform/file_lock.hpp"

#include <algorithm>
#include <thread>

// What a lock does with its handle on moving and going, and how it waits, are the same on every
// system; opening, one try and releasing are each system's own.
namespace vexo::platform {

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

std::expected<void, FileLockFailure> FileLock::lock(std::chrono::milliseconds wait) {
  using Kind = FileLockFailure::Kind;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    std::string text;
    switch (try_lock(text)) {
      case Attempt::Taken:
        return {};
      case Attempt::Unsupported:
        return std::unexpected(FileLockFailure{Kind::Unsupported, {}});
      case Attempt::Failed:
        return std::unexpected(FileLockFailure{Kind::Failed, std::move(text)});
      case Attempt::Busy:
        break;
    }
    // Polling rather than a blocking call keeps the wait bounded; holders keep the lock for
    // milliseconds as a rule, so the first retries come quickly.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::unexpected(FileLockFailure{Kind::Busy, {}});
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace vexo::platform
