#include "platform/file_lock.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "os/error_text.hpp"
#include "platform/windows/system_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {

void FileLock::release() {
  if (handle_ == -1) return;
  // Closing the handle drops its lock with it.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

std::expected<FileLock, FileLockFailure> FileLock::take(const std::filesystem::path& path,
                                                        std::chrono::milliseconds wait) {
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
      return std::unexpected(FileLockFailure{false, os::os_error_text(EISDIR)});
    return std::unexpected(FileLockFailure{false, windows_system::error_text(error)});
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    OVERLAPPED at{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return FileLock(reinterpret_cast<std::intptr_t>(file));
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(file);
      return std::unexpected(FileLockFailure{false, windows_system::error_text(error)});
    }
    // Polling keeps the wait bounded; holders keep the lock for milliseconds as a rule.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      CloseHandle(file);
      return std::unexpected(FileLockFailure{true, {}});
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

}  // namespace vexo::platform
