#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace vexo {
namespace {

constexpr std::string_view kPrefix = ".vexo-";
constexpr std::string_view kSuffix = ".tmp";

// The start time of a process in clock ticks since boot (field 22 of /proc/PID/stat), nothing
// where the system does not tell it.
std::optional<std::uint64_t> process_start(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');  // the command name before it may hold blanks
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && (fields >> field); ++i)
    if (i == 22) {
      std::uint64_t value = 0;
      auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error == std::errc{} && end == field.data() + field.size()) return value;
    }
  return std::nullopt;
}

const std::string& own_tag() {
  static const std::string tag = [] {
    const long pid = static_cast<long>(::getpid());
    return std::to_string(pid) + "-" + std::to_string(process_start(pid).value_or(0));
  }();
  return tag;
}

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_read_only(const std::filesystem::path& target, int& error) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Root may write anything; a file without any write bit still counts as read-only for it.
  if ((info.st_mode & 0222) == 0) {
    error = EACCES;
    return true;
  }
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    error = errno;
    return true;
  }
  return false;
}

}  // namespace

Result<FileReplacement> FileReplacement::open(const std::filesystem::path& target, const FileWrite& how) {
  std::error_code ec;
  if (how.create_folders && target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(os_error_text(ec));
  }
  if (int error = 0; !how.replace_read_only && is_read_only(target, error)) return fail(os_error_text(error));
  auto temporary = temporary_sibling(target);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.mode);
  if (fd < 0) return fail(os_error_text(errno));
  return FileReplacement(target, std::move(temporary), fd, how.sync);
}

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd, bool sync)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), sync_(sync) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_), sync_(other.sync_) {
  other.fd_ = -1;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
  fd_ = -1;
}

Status FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  auto written = write_all(fd_, bytes);
  if (!written) discard();
  return written;
}

Status FileReplacement::commit() {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  int fd = std::exchange(fd_, -1);
  int error = 0;
  if (sync_ && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary_.c_str());
    return fail(os_error_text(error));
  }
  return commit_file(temporary_, target_);
}

Status write_file(const std::filesystem::path& target, std::string_view bytes, const FileWrite& how) {
  auto file = FileReplacement::open(target, how);
  if (!file) return fail(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return os_error_text(error.value());
  return error.message();
}

std::optional<TemporaryOwner> temporary_owner(std::string_view name) {
  if (name.starts_with(kPrefix) && name.ends_with(kSuffix)) {
    // .vexo-{pid}-{start}-{n}.tmp
    std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    auto first = rest.find('-');
    auto second = first == std::string_view::npos ? first : rest.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto pid = number<long>(rest.substr(0, first));
    auto start = number<std::uint64_t>(rest.substr(first + 1, second - first - 1));
    if (!pid || *pid <= 0 || !start || !number<std::uint64_t>(rest.substr(second + 1))) return std::nullopt;
    return TemporaryOwner{*pid, *start};
  }
  // The earlier form: .{target}.tmp-{pid}-{n}
  auto marker = name.rfind(".tmp-");
  if (!name.starts_with('.') || marker == std::string_view::npos || marker == 0) return std::nullopt;
  std::string_view rest = name.substr(marker + 5);
  auto dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = number<long>(rest.substr(0, dash));
  if (!pid || *pid <= 0 || !number<std::uint64_t>(rest.substr(dash + 1))) return std::nullopt;
  return TemporaryOwner{*pid, std::nullopt};
}

bool temporary_owner_alive(const TemporaryOwner& owner) {
  if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
  if (!owner.start) return true;
  // A start time the system reports and that differs: the id now belongs to another process.
  auto start = process_start(owner.pid);
  return !start || *start == *owner.start;
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    auto owner = temporary_owner(name);
    if (!owner || temporary_owner_alive(*owner)) continue;
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
      std::filesystem::remove(it->path(), ignored);
  }
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  static std::mutex mutex;
  static auto* swept = new std::set<std::filesystem::path>;  // kept for the life of the process
  bool first;
  {
    std::lock_guard lock(mutex);
    first = swept->insert(target.parent_path()).second;
  }
  if (first) remove_stale_temporaries(target.parent_path());
  auto name = std::string(kPrefix) + own_tag() + "-" + std::to_string(counter++) + std::string(kSuffix);
  return target.parent_path() / name;
}

Status commit_file(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return fail(os_error_text(ec));
  }
  return {};
}

Status replace_file(const std::filesystem::path& target, std::string_view bytes, bool sync) {
  return write_file(target, bytes, {.sync = sync});
}

Status replace_secret_file(const std::filesystem::path& target, std::string_view bytes) {
  return write_file(target, bytes, {.mode = 0600});
}

}  // namespace vexo
