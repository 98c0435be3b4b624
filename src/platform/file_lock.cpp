#include "platform/file_lock.hpp"

// What a lock does with its handle on moving and going is the same on every system; taking and
// releasing it are each system's own.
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

}  // namespace vexo::platform
