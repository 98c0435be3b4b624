#pragma once
// An advisory lock on a file, honoured by every launcher process that asks for the same file:
// what they share on disk is changed by one of them at a time. Held while the object lives.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace vexo::platform {

struct FileLockFailure {
  bool busy = false;  // another holder kept it for the whole wait
  std::string text;   // the system's text when not busy
};

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Creates `path` when missing (never through a symbolic link) and takes the exclusive lock,
  // trying again until `wait` has passed. Two holders in one process exclude each other too.
  static std::expected<FileLock, FileLockFailure> take(const std::filesystem::path& path,
                                                       std::chrono::milliseconds wait);

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_ = -1;
};

}  // namespace vexo::platform
