// Replacing the running program: the new file is written beside it and renamed over it, so the
// old file stays whole until the rename and the running process keeps its own copy open. A kill
// before the rename leaves a temporary that a later run's first write in the folder removes
// once it is a day old.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_text.hpp"
#include "platform/updater.hpp"

namespace vexo::platform {

Result<FileReplacement> package_file_beside(const std::filesystem::path& program) {
  auto file = FileReplacement::open(
      program, {.sync = true, .mode = 0700, .create_folders = false, .replace_read_only = true, .sync_folder = true});
  if (!file) return fail("install update: " + file.error());
  return file;
}

Status install_executable(const std::filesystem::path& target, FileReplacement package) {
  if (package.size() == 0) return fail("the update package is empty");
  struct stat info {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 0777;
  if (auto set = package.set_mode(mode | S_IRUSR | S_IXUSR); !set) return fail("install update: " + set.error());
  // Flushed and closed before the rename, the folder after it (the replacement was opened so).
  if (auto committed = package.commit(); !committed) return fail("install update: " + committed.error());
  return {};
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + os::os_error_text(ec));
  return path;
}

}  // namespace vexo::platform
