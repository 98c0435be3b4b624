#include "core/folder_lock.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/folders.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::core {
namespace fs = std::filesystem;
namespace {

struct Held {
  std::thread::id thread;
  FolderKey key;
  int depth = 0;
};

// The folders each thread holds; another thread takes the system lock like another process.
// One table for all threads, not a thread_local: mingw-w64 frees a thread_local's storage before
// its destructor runs at thread exit, which corrupts the heap of the Windows build.
std::mutex held_mutex;
std::vector<Held> held_table;

// The calling thread's entry for the key; held_mutex must be held.
std::vector<Held>::iterator held(const FolderKey& key) {
  const auto self = std::this_thread::get_id();
  return std::find_if(held_table.begin(), held_table.end(),
                      [&](const Held& h) { return h.thread == self && h.key == key; });
}

// One key per folder, whatever the spelling of its path: the lock file's identity, else the
// folder's path as far as the system resolves it.
FolderKey key_of(const fs::path& folder, const platform::FileLock& file) {
  if (auto identity = file.identity()) return *identity;
  std::error_code ec;
  auto real = fs::weakly_canonical(folder, ec);
  if (ec) real = fs::absolute(folder, ec).lexically_normal();
  return real;
}

}  // namespace

fs::path lock_file_path(const fs::path& folder) { return folder / ".vexo.lock"; }

FolderLock::FolderLock(FolderKey key, std::optional<platform::FileLock> lock)
    : key_(std::move(key)), lock_(std::move(lock)) {}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : key_(std::move(other.key_)), lock_(std::move(other.lock_)), owns_(other.owns_) {
  other.owns_ = false;
}

FolderLock::~FolderLock() {
  if (!owns_) return;
  {
    std::lock_guard guard(held_mutex);
    if (auto h = held(key_); h != held_table.end() && --h->depth == 0) held_table.erase(h);
  }
  lock_.reset();
}

Result<FolderLock> lock_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Не удалось заблокировать папку " + path_text(folder) + ": " + os::os_error_text(ec));
  const auto cannot = [&](const std::string& text) {
    return fail("Не удалось заблокировать папку " + path_text(folder) + ": " + text);
  };
  auto file = platform::FileLock::open(lock_file_path(folder));
  if (!file) return cannot(file.error());
  FolderKey key = key_of(folder, *file);
  {
    std::lock_guard guard(held_mutex);
    if (auto h = held(key); h != held_table.end()) {
      ++h->depth;
      return FolderLock(std::move(key), std::nullopt);
    }
  }
  std::optional<platform::FileLock> lock;
  if (auto taken = file->lock(wait)) {
    lock = std::move(*file);
  } else {
    using Kind = platform::FileLockFailure::Kind;
    if (taken.error().kind == Kind::Busy) return fail("Папка занята другим процессом лаунчера: " + path_text(folder));
    if (taken.error().kind == Kind::Failed) return cannot(taken.error().text);
    // No locks on this file system: the step goes ahead unguarded.
  }
  {
    std::lock_guard guard(held_mutex);
    held_table.push_back({std::this_thread::get_id(), key, 1});
  }
  return FolderLock(std::move(key), std::move(lock));
}

}  // namespace vexo::core
