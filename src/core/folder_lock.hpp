#pragma once
// What launcher processes share in one folder (the build list, the settings, the Java runtime) is
// changed by one process at a time: each read-modify-write runs under the folder's lock, an
// advisory lock on "<folder>/.vexo.lock". A thread that already holds a folder's lock takes it
// again at no cost, so a locked step may call another that locks the same folder; the folder is
// known by its lock file's identity, so any spelling of its path (other capitals on Windows, a
// link) is the same lock. Where the file system gives no locks at all, the step goes ahead
// without one, as it would on a system that never had them.
#include <chrono>
#include <filesystem>
#include <optional>
#include <variant>

#include "platform/file_lock.hpp"
#include "util/result.hpp"

namespace vexo::core {

// Edits of the build list and the settings take milliseconds; the wait only covers a holder
// slowed by its disk. Short commands run on the window's thread, which must not hang for long.
inline constexpr std::chrono::milliseconds kListLockWait{2'000};

// A folder as the lock knows it: its lock file's identity, or its path where the system cannot
// tell the identity.
using FolderKey = std::variant<platform::FileIdentity, std::filesystem::path>;

class FolderLock {
 public:
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  friend Result<FolderLock> lock_folder(const std::filesystem::path&, std::chrono::milliseconds);
  FolderLock(FolderKey key, std::optional<platform::FileLock> lock);
  FolderKey key_;
  std::optional<platform::FileLock> lock_;
  bool owns_ = true;
};

// The lock file's place in a folder.
std::filesystem::path lock_file_path(const std::filesystem::path& folder);

// Creates the folder when missing and takes its lock, waiting at most `wait`. Fails with
// "Папка занята другим процессом лаунчера: {folder}" when another process kept it all that
// time, or "Не удалось заблокировать папку {folder}: {e}" with the system's text; a file system
// without locks is no failure.
Result<FolderLock> lock_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait);

}  // namespace vexo::core
