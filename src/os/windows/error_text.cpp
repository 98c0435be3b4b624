#include "os/error_text.hpp"

#include <windows.h>

#include <cerrno>

#include "os/windows/failure.hpp"
#include "os/windows/text.hpp"

namespace vexo::os {

// The system's message in the user's language (language 0: the system's own order of choice).
std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  // The system's messages end with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) message = L"Unknown error";
  return utf8_of(message) + " (os error " + std::to_string(static_cast<unsigned long>(static_cast<DWORD>(code))) + ")";
}

namespace {
thread_local int last_failure = 0;
}  // namespace

int failed_with(int code) {
  last_failure = code;
  return -1;
}

int last_error() { return last_failure; }

// The C runtime keeps the Win32 code of its last failed system call; where it made the error up
// itself, the Win32 code of the same condition.
int runtime_failure(int error) {
  if (const unsigned long code = _doserrno; code != 0) return static_cast<int>(code);
  return from_errno(error);
}

int from_errno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    default: return ERROR_GEN_FAILURE;
  }
}

// What Windows itself answers a file's call on a folder.
const int kIsAFolder = ERROR_ACCESS_DENIED;
const int kBadDescriptor = ERROR_INVALID_HANDLE;
const int kInvalidName = ERROR_INVALID_NAME;
const int kNotSeekable = ERROR_SEEK_ON_DEVICE;
const int kAccessDenied = ERROR_ACCESS_DENIED;

bool is_name_taken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

}  // namespace vexo::os
