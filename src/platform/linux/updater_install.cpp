// Replacing the running program: the new file is written beside it and renamed over it, so the
// old file stays whole until the rename and the running process keeps its own copy open. A kill
// before the rename leaves a temporary that a later run's first write in the folder removes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/updater.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {
namespace {

Status os_failure(int error) { return fail("install update: " + os_error_text(error)); }

}  // namespace

Result<PackageFile> PackageFile::create_beside(const std::filesystem::path& program) {
  auto temporary = temporary_sibling(program);
  int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return fail("install update: " + os_error_text(errno) + ": " + temporary.string());
  return PackageFile(fd, std::move(temporary));
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

PackageFile::~PackageFile() { discard(); }

void PackageFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
}

Status PackageFile::append(std::string_view bytes) {
  if (auto written = write_all(fd_, bytes); !written) return fail("install update: " + written.error());
  size_ += bytes.size();
  return {};
}

Status PackageFile::read_back(const std::function<Status(std::string_view)>& take) const {
  std::string buffer(256 * 1024, '\0');
  for (off_t offset = 0;;) {
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) break;
    if (auto taken = take(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !taken) return taken;
    offset += n;
  }
  return {};
}

Status install_executable(const std::filesystem::path& target, PackageFile package) {
  if (package.size() == 0) return fail("the update package is empty");
  struct stat info {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 0777;
  int fd = std::exchange(package.fd_, -1);
  // From here on a failure removes the temporary by hand: the package no longer owns it.
  auto abandon = [&](int error, bool open) {
    if (open) ::close(fd);
    ::unlink(package.path_.c_str());
    return os_failure(error);
  };
  if (::fchmod(fd, mode | S_IRUSR | S_IXUSR) != 0) return abandon(errno, true);
  if (::fsync(fd) != 0) return abandon(errno, true);
  if (::close(fd) != 0) return abandon(errno, false);
  if (::rename(package.path_.c_str(), target.c_str()) != 0) return abandon(errno, false);
  // The rename itself reaches the disk with the folder.
  auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running program: " + os_error_text(ec));
  return path;
}

}  // namespace vexo::platform
