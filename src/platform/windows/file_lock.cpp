#include "platform/file_lock.hpp"

#include <windows.h>

#include <cerrno>

#include "os/error_text.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {

std::expected<FileLock, std::string> FileLock::open(const std::filesystem::path& path) {
  // Shared for reading, writing and removal: only the lock keeps other launchers out. A lock
  // belongs to its handle, so two holders in one process exclude each other too.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder under the lock file's name: the same words as on Linux rather than "access denied".
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
      return std::unexpected(os::os_error_text(os::kIsAFolder));
    return std::unexpected(windows_system::error_text(error));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

std::optional<FileIdentity> FileLock::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle_ == -1 || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

FileLock::Attempt FileLock::try_lock(std::string& text) {
  OVERLAPPED at{};
  if (LockFileEx(reinterpret_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at))
    return Attempt::Taken;
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return Attempt::Busy;
    // A share or a file system that gives no byte-range locks.
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return Attempt::Unsupported;
    default:
      text = windows_system::error_text(error);
      return Attempt::Failed;
  }
}

void FileLock::release() {
  if (handle_ == -1) return;
  // Closing the handle drops its lock with it.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace vexo::platform
