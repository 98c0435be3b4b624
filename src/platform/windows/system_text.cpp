#include "platform/windows/system_text.hpp"

#include <windows.h>

#include "os/error_text.hpp"
#include "os/windows/text.hpp"

namespace vexo::platform::windows_system {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view wide) { return os::utf8_of(wide); }

// One text for every Windows error, the file calls' and the process calls' alike.
std::string error_text(unsigned long code) { return os::os_error_text(static_cast<int>(code)); }

std::string last_error_text() { return error_text(GetLastError()); }

}  // namespace vexo::platform::windows_system
