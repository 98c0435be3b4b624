/*
 * Linux half of FileLock. open creates or opens the file without following a final symbolic link.
 * try_lock makes one non-blocking flock attempt, which the shared lock() loop repeats. release
 * closes the descriptor. flock belongs to each open file description, so two FileLock objects
 * opened separately in one process exclude each other.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_text.hpp"

namespace vexo::platform {

std::expected<FileLock, std::string> FileLock::open(const std::filesystem::path& path) {
  // O_CLOEXEC keeps programs the launcher starts from inheriting the descriptor across exec.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(os::os_error_text(errno));
  return FileLock(fd);
}

std::optional<FileIdentity> FileLock::identity() const {
  struct stat info{};
  // A moved-from or released lock has handle -1 and reports no identity.
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileLock::Attempt FileLock::try_lock(std::string& text) {
  for (;;) {
    if (::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0) return Attempt::Taken;
    const int error = errno;
    switch (error) {
      // A signal interrupted the call; it is retried at once without counting as a Busy attempt.
      case EINTR:
        continue;
      case EWOULDBLOCK:
        return Attempt::Busy;
      // NFS without a lock service, and file systems that never had locks.
      case ENOLCK:
      case ENOSYS:
      case EOPNOTSUPP:
      case EINVAL:
        return Attempt::Unsupported;
      default:
        text = os::os_error_text(error);
        return Attempt::Failed;
    }
  }
}

void FileLock::release() {
  if (handle_ < 0) return;
  // Closing the descriptor drops the lock with it.
  ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace vexo::platform
