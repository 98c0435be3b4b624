#pragma once
// Windows hands a program one command line, which its C runtime splits back into arguments.
#include <string>
#include <string_view>
#include <vector>

namespace vexo::platform::windows_system {

// One argument quoted so that the Microsoft C runtime (and CommandLineToArgvW) reads it back
// unchanged: bare when it has no space, tab, newline or quote and is not empty; otherwise in
// quotes, with each quote escaped and the backslashes before a quote or the closing quote doubled.
std::wstring quote_argument(std::wstring_view argument);

// The whole command line: the program in plain quotes (the runtime reads the first word without
// backslash escapes, and a path holds no quote), then each argument quoted as above.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace vexo::platform::windows_system
