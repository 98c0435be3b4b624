#include "os/file_io.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "os/error_text.hpp"
#include "os/windows/failure.hpp"

namespace vexo::os {
namespace {

// A handle of CreateFileW as a descriptor of the C runtime (binary, not inherited by the game).
int as_descriptor(HANDLE file, int flags) {
  if (file == INVALID_HANDLE_VALUE) return failed_with(static_cast<int>(GetLastError()));
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return failed_with(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

// Others may read, write and rename or remove the name while it is open, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

int open_for_reading(const std::filesystem::path& path) {
  return as_descriptor(CreateFileW(system_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                       _O_RDONLY);
}

// Windows follows no link on a plain create of a new name, and has no file modes to give.
int create_new_file(const std::filesystem::path& path, std::uint32_t) {
  return as_descriptor(CreateFileW(system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                       _O_RDWR);
}

// Windows has no FIFOs on disk; a plain open answers at once.
int open_without_waiting(const std::filesystem::path& path) { return open_for_reading(path); }

// As unlink does: a read-only file goes too (the folder's rights decide), a folder is refused.
int remove_file(const std::filesystem::path& path) {
  const std::wstring name = system_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return kIsAFolder;
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only) SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const int error = while_in_use([&] { return DeleteFileW(name.c_str()) != 0; });
  if (error != 0 && read_only) SetFileAttributesW(name.c_str(), attributes);
  return error;
}

// Without MOVEFILE_REPLACE_EXISTING a taken name is refused; folders move the same way.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = system_path(from), target = system_path(to);
  return while_in_use([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED) != 0; });
}

// One rename over the old file, which NTFS makes in one step: a kill at any moment leaves the old
// file or the new one. (ReplaceFileW, which also keeps the old file's attributes and security, is
// not one step: under wine a kill inside it left the target missing.)
int replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = system_path(from), target = system_path(to);
  // A folder is never replaced by a file; a read-only target goes as on Linux, where the
  // folder's rights decide.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kIsAFolder;
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const int error = while_in_use([&] {
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
  });
  // The old file stays as it was.
  if (error != 0 && read_only) SetFileAttributesW(target.c_str(), attributes);
  return error;
}

std::uint64_t own_size(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int sync_descriptor(int fd) {
  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return FlushFileBuffers(file) ? 0 : static_cast<int>(GetLastError());
}

// Windows flushes only through a handle that may write, which another handle may keep from
// opening for a moment.
int sync_file(const std::filesystem::path& path) {
  const std::wstring name = system_path(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (const int opened = while_in_use([&] {
        file = CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        return file != INVALID_HANDLE_VALUE;
      });
      opened != 0)
    return opened;
  const int error = FlushFileBuffers(file) ? 0 : static_cast<int>(GetLastError());
  CloseHandle(file);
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
    _doserrno = 0;
    const int n = ::_write(fd, bytes.data(), piece);
    if (n < 0) return runtime_failure(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::int64_t read_some(int fd, char* buffer, std::size_t size) {
  _doserrno = 0;
  const int n = ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  return n < 0 ? failed_with(runtime_failure(errno)) : n;
}

int rewind_descriptor(int fd) {
  _doserrno = 0;
  return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : runtime_failure(errno);
}

int close_descriptor(int fd) {
  _doserrno = 0;
  return ::_close(fd) == 0 ? 0 : runtime_failure(errno);
}

std::expected<DescriptorFacts, int> describe_descriptor(int fd) {
  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(ERROR_INVALID_HANDLE);
  if (GetFileType(file) != FILE_TYPE_DISK) return DescriptorFacts{};
  if (!GetFileInformationByHandle(file, &info)) return std::unexpected(static_cast<int>(GetLastError()));
  const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  return DescriptorFacts{.regular = !folder,
                         .folder = folder,
                         .size = folder ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::_getpid()); }

// The Windows libarchive keeps names wide and gives UTF-8 through its _utf8 calls.
Utf8NamesScope::Utf8NamesScope() = default;
Utf8NamesScope::~Utf8NamesScope() = default;

}  // namespace vexo::os
