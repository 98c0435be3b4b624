#include "core/folder_lock.hpp"

#include <algorithm>
#include <vector>

#include "core/folders.hpp"
#include "util/atomic_file.hpp"

namespace vexo::core {
namespace fs = std::filesystem;
namespace {

struct Held {
  fs::path key;
  int depth = 0;
};

// The folders this thread holds; another thread takes the system lock like another process.
thread_local std::vector<Held> held_here;

Held* held(const fs::path& key) {
  auto it = std::find_if(held_here.begin(), held_here.end(), [&](const Held& h) { return h.key == key; });
  return it == held_here.end() ? nullptr : &*it;
}

// One key per folder, whatever the spelling of its path.
fs::path key_of(const fs::path& folder) {
  std::error_code ec;
  auto real = fs::weakly_canonical(folder, ec);
  if (ec) real = fs::absolute(folder, ec).lexically_normal();
  return real;
}

}  // namespace

fs::path lock_file_path(const fs::path& folder) { return folder / ".vexo.lock"; }

FolderLock::FolderLock(fs::path key, std::optional<platform::FileLock> lock)
    : key_(std::move(key)), lock_(std::move(lock)) {}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : key_(std::move(other.key_)), lock_(std::move(other.lock_)), owns_(other.owns_) {
  other.owns_ = false;
}

FolderLock::~FolderLock() {
  if (!owns_) return;
  if (Held* h = held(key_); h && --h->depth == 0) {
    std::erase_if(held_here, [&](const Held& x) { return x.key == key_; });
  }
  lock_.reset();
}

Result<FolderLock> lock_folder(const fs::path& folder, std::chrono::milliseconds wait) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Не удалось заблокировать папку " + path_text(folder) + ": " + os_error_text(ec));
  fs::path key = key_of(folder);
  if (Held* h = held(key)) {
    ++h->depth;
    return FolderLock(std::move(key), std::nullopt);
  }
  auto taken = platform::FileLock::take(lock_file_path(folder), wait);
  if (!taken) {
    if (taken.error().busy) return fail("Папка занята другим процессом лаунчера: " + path_text(folder));
    return fail("Не удалось заблокировать папку " + path_text(folder) + ": " + taken.error().text);
  }
  held_here.push_back({key, 1});
  return FolderLock(std::move(key), std::move(*taken));
}

}  // namespace vexo::core
