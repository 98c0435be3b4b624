// Replacing the running program. Windows lets a running executable be renamed but not
// overwritten or removed: the old file is moved aside, the new one moved into its place, and
// the moved-aside file is removed at once when nothing runs it, else at the next start.
#include <windows.h>

#include "platform/updater.hpp"
#include "platform/windows/system_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {
namespace {

std::unexpected<std::string> failure(std::string text) { return fail("install update: " + std::move(text)); }
std::unexpected<std::string> last_failure() { return failure(windows_system::last_error_text()); }

// Where the replaced program waits until it can be removed; only this launcher names files so.
std::filesystem::path replaced_path(const std::filesystem::path& program) {
  auto aside = program;
  aside += L".replaced";
  return aside;
}

bool move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace

Result<FileReplacement> package_file_beside(const std::filesystem::path& program) {
  auto file = FileReplacement::open(program, {.sync = true, .create_folders = false, .replace_read_only = true});
  if (!file) return fail("install update: " + file.error());
  return file;
}

Status install_executable(const std::filesystem::path& target, FileReplacement package) {
  if (package.size() == 0) return fail("the update package is empty");
  const auto aside = replaced_path(target);
  const bool had_target = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Dropping the package on a failure removes its temporary.
  if (had_target && !move_file(target, aside)) return last_failure();
  if (auto committed = package.commit(); !committed) {
    // Put the old program back, so that the next start finds one.
    if (had_target) move_file(aside, target);
    return failure(committed.error());
  }
  // Fails while the old program still runs; the next start removes it then.
  if (had_target) DeleteFileW(aside.c_str());
  return {};
}

Result<std::filesystem::path> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fail("cannot find the running program: " + windows_system::last_error_text());
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::filesystem::path program(buffer);
  // Read at start-up: the program an earlier update replaced is no longer running now, unless
  // another launcher still runs it, in which case the removal fails and waits for a later start.
  DeleteFileW(replaced_path(program).c_str());
  return program;
}

}  // namespace vexo::platform
