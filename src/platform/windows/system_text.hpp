#pragma once
// Text at the edge of the Windows API: the program's strings are UTF-8, Windows' are UTF-16.
#include <string>
#include <string_view>

namespace vexo::platform::windows_system {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD rather than failing.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// The system's message for a Windows error code, as "{message} (os error {code})".
std::string error_text(unsigned long code);
// The same for GetLastError().
std::string last_error_text();

}  // namespace vexo::platform::windows_system
