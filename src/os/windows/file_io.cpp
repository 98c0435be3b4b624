#include "os/file_io.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vexo::os {

// Binary, or the runtime would turn "\n" into "\r\n"; not inherited by the game.
int open_for_reading(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// Windows follows no link on a plain create of a new name, and has no file modes to give.
int create_new_file(const std::filesystem::path& path, std::uint32_t) {
  return ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

// Windows has no FIFOs on disk; a plain open answers at once.
int open_without_waiting(const std::filesystem::path& path) { return open_for_reading(path); }

// As unlink does: a read-only file goes too (the folder's rights decide), a folder is refused.
int remove_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return EISDIR;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (::_wunlink(path.c_str()) == 0) return 0;
  const int error = errno;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes);
  return error;
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED)) return 0;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

std::uint64_t own_size(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return 0;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

int sync_descriptor(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

// Windows flushes only through a handle that may write.
int sync_file(const std::filesystem::path& path) {
  int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return errno;
  int error = ::_commit(fd) == 0 ? 0 : errno;
  ::_close(fd);
  return error;
}

// NTFS journals its folder entries; there is no folder handle to flush through the runtime.
int sync_folder(const std::filesystem::path&) { return 0; }

int set_descriptor_mode(int, std::uint32_t) { return 0; }

// The read-only attribute is the only write permission the runtime sees; callers check it
// through the file's permissions already.
int write_access_error(const std::filesystem::path&) { return 0; }

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // The runtime's write takes an unsigned count; large buffers go in pieces.
    const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int n = ::_write(fd, bytes.data(), piece);
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::int64_t read_some(int fd, char* buffer, std::size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

int rewind_descriptor(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int close_descriptor(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

std::expected<DescriptorFacts, int> describe_descriptor(int fd) {
  struct _stat64 info{};
  if (::_fstat64(fd, &info) != 0) return std::unexpected(errno);
  const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  return DescriptorFacts{.regular = regular,
                         .folder = (info.st_mode & _S_IFMT) == _S_IFDIR,
                         .size = regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::_getpid()); }

// The Windows libarchive keeps names wide and gives UTF-8 through its _utf8 calls.
Utf8NamesScope::Utf8NamesScope() = default;
Utf8NamesScope::~Utf8NamesScope() = default;

}  // namespace vexo::os
