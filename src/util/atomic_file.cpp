#include "util/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "util/utf8_path.hpp"

namespace vexo {
namespace {

constexpr std::string_view kPrefix = ".vexo-";
constexpr std::string_view kSuffix = ".tmp";
// Long enough that no write still in progress, in this process or another one sharing the
// folder, can be this old.
constexpr auto kStaleAfter = std::chrono::hours(24);

// Exactly ".vexo-{digits}-{digits}.tmp", the form this file makes. Anything else, one number
// more or less included, belongs to someone else.
bool is_own_temporary_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  std::string_view rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const auto all_digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const auto dash = rest.find('-');
  return dash != std::string_view::npos && all_digits(rest.substr(0, dash)) && all_digits(rest.substr(dash + 1));
}

// Removes the temporaries of ours in `folder` that have not been written to for a day; only
// regular files, and failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder) {
  const auto now = std::chrono::system_clock::now();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Our names are plain ASCII; anything else cannot be one of them.
    if (!is_own_temporary_name(path_to_utf8(it->path().filename()))) continue;
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), status_error))) continue;
    const auto written = std::filesystem::last_write_time(it->path(), status_error);
    if (status_error) continue;
    const auto modified = std::chrono::file_clock::to_sys(written);
    if (now - modified <= kStaleAfter) continue;
    std::filesystem::remove(it->path(), status_error);
  }
}

// Sweeps `folder` the first time this process writes there; later writes skip the listing,
// which would otherwise grow with every file a batch adds.
void sweep_once(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static auto* swept = new std::set<std::filesystem::path>;  // kept for the life of the process
  {
    std::lock_guard lock(mutex);
    if (!swept->insert(folder).second) return;
  }
  remove_stale_temporaries(folder);
}

// Creates a temporary beside `target`. The process id and a counter keep names apart; a
// launcher in another process-id namespace may still pick the same name, so a taken one is
// skipped rather than failed on.
Result<std::pair<std::filesystem::path, int>> create_temporary(const std::filesystem::path& target,
                                                               std::uint32_t mode) {
  static std::atomic<unsigned> counter{0};
  const auto folder = target.parent_path();
  sweep_once(folder);
  const std::string pid = std::to_string(os::process_id());
  for (int attempt = 0;; ++attempt) {
    auto temporary = folder / (std::string(kPrefix) + pid + "-" + std::to_string(counter++) + std::string(kSuffix));
    int fd = os::create_new_file(temporary, mode);
    if (fd >= 0) return std::pair{std::move(temporary), fd};
    const int error = os::last_error();
    if (!os::is_name_taken(error) || attempt == 100) return fail(os::os_error_text(error));
  }
}

bool is_read_only(const std::filesystem::path& target, int& error) {
  std::error_code status_error;
  const auto status = std::filesystem::symlink_status(target, status_error);
  if (status_error || !std::filesystem::is_regular_file(status)) return false;
  // Root may write anything; a file without any write bit still counts as read-only for it.
  using std::filesystem::perms;
  if ((status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none) {
    error = os::kAccessDenied;
    return true;
  }
  if (int denied = os::write_access_error(target); denied != 0) {
    error = denied;
    return true;
  }
  return false;
}

int sync_folder_of(const std::filesystem::path& target) {
  return os::sync_folder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
}

}  // namespace

Result<FileReplacement> FileReplacement::open(const std::filesystem::path& target, const FileWrite& how) {
  const bool make_folders = how.create_folders && target.has_parent_path();
  for (int attempt = 0;; ++attempt) {
    std::error_code ec;
    if (make_folders) {
      std::filesystem::create_directories(target.parent_path(), ec);
      if (ec) return fail(os::os_error_text(ec));
    }
    if (int error = 0; !how.replace_read_only && is_read_only(target, error)) return fail(os::os_error_text(error));
    auto created = create_temporary(target, how.mode);
    if (created) return FileReplacement(target, std::move(created->first), created->second, how);
    // Another writer that made the same empty folder may take it away again after a failure of
    // its own; the folder is made once more.
    if (!make_folders || attempt == 3 || std::filesystem::exists(target.parent_path(), ec)) return fail(created.error());
  }
}

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd,
                                 const FileWrite& how)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), how_(how) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      how_(other.how_),
      size_(other.size_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    fd_ = std::exchange(other.fd_, -1);
    how_ = other.how_;
    size_ = other.size_;
  }
  return *this;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ < 0) return;
  (void)os::close_descriptor(fd_);
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  fd_ = -1;
}

Status FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return fail(os::os_error_text(os::kBadDescriptor));
  if (const int error = os::write_all(fd_, bytes); error != 0) {
    discard();
    return fail(os::os_error_text(error));
  }
  size_ += bytes.size();
  return {};
}

Status FileReplacement::set_mode(std::uint32_t mode) {
  if (fd_ < 0) return fail(os::os_error_text(os::kBadDescriptor));
  if (const int error = os::set_descriptor_mode(fd_, mode); error != 0) {
    discard();
    return fail(os::os_error_text(error));
  }
  return {};
}

Status FileReplacement::commit() {
  if (fd_ < 0) return fail(os::os_error_text(os::kBadDescriptor));
  int fd = std::exchange(fd_, -1);
  int error = 0;
  if (how_.sync) error = os::sync_descriptor(fd);
  if (const int closed = os::close_descriptor(fd); closed != 0 && error == 0) error = closed;
  std::error_code linked;
  int replaced = 0;
  if (error == 0) {
    // A hard link fails on a taken name; a replacement puts the file in place in one step
    // (a rename over the old file on Windows, waiting a little for another handle on it).
    if (how_.keep_existing) std::filesystem::create_hard_link(temporary_, target_, linked);
    else replaced = os::replace_file(temporary_, target_);
  }
  // After a replacement the name is gone already; after a link or a failure it is ours to remove.
  if (error != 0 || replaced != 0 || linked || how_.keep_existing) (void)os::remove_file(temporary_);
  if (error != 0) return fail(os::os_error_text(error));
  if (replaced != 0) return fail(os::os_error_text(replaced));
  if (linked) return fail(os::os_error_text(linked));
  // The file stands in its place already; a caller told of the failure records nothing for it.
  if (how_.sync_folder)
    if (int folder_error = sync_folder_of(target_); folder_error != 0) return fail(os::os_error_text(folder_error));
  return {};
}

Status write_file(const std::filesystem::path& target, std::string_view bytes, const FileWrite& how) {
  auto file = FileReplacement::open(target, how);
  if (!file) return fail(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

Status replace_file(const std::filesystem::path& target, std::string_view bytes, bool sync) {
  return write_file(target, bytes, {.sync = sync});
}

Status replace_secret_file(const std::filesystem::path& target, std::string_view bytes) {
  return write_file(target, bytes, {.mode = 0600});
}

}  // namespace vexo
