// Replacing the running program: the new file is written beside it and renamed over it, so the
// old file stays whole until the rename and the running process keeps its own copy open.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/updater.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {

Status install_executable(const std::filesystem::path& target, std::string_view package) {
  if (package.empty()) return fail("the update package is empty");
  struct stat info {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;
  auto temporary = temporary_sibling(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("install update: " + os_error_text(errno) + ": " + temporary.string());
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    out.flush();
    if (!out) {
      int error = errno;
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return fail("install update: " + os_error_text(error));
    }
  }
  if (::chmod(temporary.c_str(), mode | S_IRUSR | S_IXUSR) != 0) {
    int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail("install update: " + os_error_text(error));
  }
  if (auto committed = commit_file(temporary, target); !committed) return fail("install update: " + committed.error());
  return {};
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + os_error_text(ec));
  return path;
}

}  // namespace vexo::platform
