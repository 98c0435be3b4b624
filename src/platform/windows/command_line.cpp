#include "platform/windows/command_line.hpp"

namespace vexo::platform::windows_system {

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are escapes: double them, then escape the quote itself.
      quoted.append(backslashes * 2 + 1, L'\\');
      quoted += L'"';
    } else {
      quoted.append(backslashes, L'\\');
      quoted += c;
    }
    backslashes = 0;
  }
  // The closing quote must not be escaped by a trailing backslash.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"";
  line += program;
  line += L'"';
  for (const auto& argument : arguments) {
    line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace vexo::platform::windows_system
