// Replacing the running program. Windows lets a running executable be renamed but not
// overwritten or removed: the old file is moved aside, the new one moved into its place, and
// the moved-aside file is removed at once when nothing runs it, else at the next start.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/updater.hpp"
#include "platform/windows/system_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {
namespace {

std::unexpected<std::string> failure(std::string text) { return fail("install update: " + std::move(text)); }
std::unexpected<std::string> last_failure() { return failure(windows_system::last_error_text()); }
std::string crt_error(int error) { return std::strerror(error) + std::string(" (os error ") + std::to_string(error) + ")"; }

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

Result<PackageFile> PackageFile::create_beside(const std::filesystem::path& program) {
  auto temporary = temporary_sibling(program);
  // _O_EXCL: a file or link already there is never opened. Not inherited by children.
  int fd = _wopen(temporary.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return failure(crt_error(errno) + ": " + windows_system::narrow(temporary.native()));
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
  _close(fd_);
  _wunlink(path_.c_str());
  fd_ = -1;
}

Status PackageFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int n = _write(fd_, bytes.data(), chunk);
    if (n < 0) return failure(crt_error(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::size_t>(n);
  }
  return {};
}

Status PackageFile::read_back(const std::function<Status(std::string_view)>& take) const {
  std::string buffer(256 * 1024, '\0');
  if (_lseeki64(fd_, 0, SEEK_SET) < 0) return failure(crt_error(errno));
  Status result;
  for (;;) {
    const int n = _read(fd_, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      result = failure(crt_error(errno));
      break;
    }
    if (n == 0) break;
    if (auto taken = take(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !taken) {
      result = taken;
      break;
    }
  }
  // Later appends go on at the end.
  _lseeki64(fd_, 0, SEEK_END);
  return result;
}

Status install_executable(const std::filesystem::path& target, PackageFile package) {
  if (package.size() == 0) return fail("the update package is empty");
  int fd = std::exchange(package.fd_, -1);
  const auto& temporary = package.path_;
  // From here on a failure removes the temporary by hand: the package no longer owns it.
  auto abandon = [&](std::unexpected<std::string> why, bool open) -> Status {
    if (open) _close(fd);
    _wunlink(temporary.c_str());
    return why;
  };
  if (_commit(fd) != 0) return abandon(failure(crt_error(errno)), true);
  if (_close(fd) != 0) return abandon(failure(crt_error(errno)), false);

  const auto aside = replaced_path(target);
  const bool had_target = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (had_target && !move_file(target, aside)) return abandon(last_failure(), false);
  if (!move_file(temporary, target)) {
    auto why = last_failure();
    // Put the old program back, so that the next start finds one.
    if (had_target) move_file(aside, target);
    return abandon(why, false);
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
