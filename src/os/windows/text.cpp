/*
 * Converts wide Windows text to UTF-8 in two passes, one sizing the buffer and one filling it; a
 * failed sizing gives an empty string.
 */
#include "os/windows/text.hpp"

#include <windows.h>

namespace vexo::os {

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int units = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace vexo::os
