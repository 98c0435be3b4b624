#pragma once
// An advisory lock on a file, honoured by every launcher process that asks for the same file:
// what they share on disk is changed by one of them at a time. Held while the object lives.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::platform {

// Which file a path names, whatever its spelling: device and inode on Linux, volume serial and
// file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileLockFailure {
  enum class Kind {
    Busy,         // another holder kept it for the whole wait
    Unsupported,  // the file system gives no locks at all (a network share without a lock service)
    Failed,       // the system's text says why
  };
  Kind kind = Kind::Failed;
  std::string text;  // the system's text for Failed
};

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens `path`, creating it when missing (never through a symbolic link), without locking it;
  // the error is the system's text.
  static std::expected<FileLock, std::string> open(const std::filesystem::path& path);
  // The open file's identity; nothing when the system cannot tell it.
  std::optional<FileIdentity> identity() const;
  // Takes the exclusive lock, trying again until `wait` has passed. Two holders in one process
  // exclude each other too.
  std::expected<void, FileLockFailure> lock(std::chrono::milliseconds wait);

 private:
  enum class Attempt { Taken, Busy, Unsupported, Failed };
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  // One try without waiting; for Failed, `text` gets the system's text.
  Attempt try_lock(std::string& text);
  void release();
  std::intptr_t handle_ = -1;
};

}  // namespace vexo::platform
