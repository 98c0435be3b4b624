#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {

void FileLock::release() {
  if (handle_ < 0) return;
  // Closing the descriptor drops the lock with it.
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::expected<FileLock, FileLockFailure> FileLock::take(const std::filesystem::path& path,
                                                        std::chrono::milliseconds wait) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(FileLockFailure{false, os::os_error_text(errno)});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      return std::unexpected(FileLockFailure{false, os::os_error_text(error)});
    }
    // Polling rather than a blocking flock keeps the wait bounded; holders keep the lock for
    // milliseconds as a rule, so the first retries come quickly.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::close(fd);
      return std::unexpected(FileLockFailure{true, {}});
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace vexo::platform
