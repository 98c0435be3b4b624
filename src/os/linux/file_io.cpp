/*
 * Implements the descriptor-level file calls on POSIX calls. Every open adds O_CLOEXEC so child
 * processes inherit nothing. Failures come back as the errno value, except the opens and
 * read_some, which answer -1 and leave errno for `last_error`. The sync calls open a descriptor
 * just for fsync and close it again, keeping fsync's result over close's.
 */
#include "os/file_io.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::os {

int open_for_reading(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int create_new_file(const std::filesystem::path& path, std::uint32_t mode) {
  // O_EXCL with O_CREAT fails with EEXIST if the name exists, and O_NOFOLLOW refuses a link as the
  // last component; `mode & 0777` drops the setuid, setgid and sticky bits, and the umask still
  // narrows the mode here.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
}

int open_without_waiting(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO with no writer from blocking, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

int remove_file(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // renameat2 with RENAME_NOREPLACE refuses in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // EINVAL is read as the file system lacking the flag; any other error is the answer.
  if (error != EINVAL) return error;
  // A file system without the flag: test, then rename.
  struct stat info{};
  // lstat, so even a dangling link at `to` counts as a taken name.
  if (::lstat(to.c_str(), &info) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::uint64_t own_size(const std::filesystem::path& path) {
  struct stat own{};
  return ::lstat(path.c_str(), &own) == 0 ? static_cast<std::uint64_t>(own.st_size) : 0;
}

int sync_descriptor(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int sync_file(const std::filesystem::path& path) {
  int fd = open_for_reading(path);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

int sync_folder(const std::filesystem::path& folder) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int error = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  return error;
}

int set_descriptor_mode(int fd, std::uint32_t mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0 ? 0 : errno;
}

int write_access_error(const std::filesystem::path& path) {
  // AT_EACCESS checks with the effective ids; ENOENT counts as no error, since a file that is not
  // there refuses no write.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
  return 0;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write is tried again; a short one is finished by the next pass on the
      // remaining bytes.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// lseek answers the new offset, which is 0 only when the seek to the start succeeded.
int rewind_descriptor(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

std::int64_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    // Only EINTR is retried; any other failure returns -1 with errno left for `last_error`.
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Linux releases the descriptor even when close reports an error; it must not be closed again.
int close_descriptor(int fd) { return ::close(fd) == 0 ? 0 : errno; }

std::expected<DescriptorFacts, int> describe_descriptor(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno);
  const bool regular = S_ISREG(info.st_mode);
  return DescriptorFacts{.regular = regular,
                         .folder = S_ISDIR(info.st_mode),
                         .size = regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

// libarchive converts UTF-8 names to the thread's character set; under a UTF-8 locale they come
// through as stored, whatever locale the process runs in.
Utf8NamesScope::Utf8NamesScope() {
  // Static, so the locale is made once per process; if it cannot be made the scope changes
  // nothing.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8) previous_ = uselocale(utf8);
}

Utf8NamesScope::~Utf8NamesScope() {
  // previous_ stays null when the locale was never switched, so nothing is restored.
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace vexo::os
