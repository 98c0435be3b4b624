#pragma once
// curl's failure texts hold the time an attempt took ("after 1 ms"), which two attempts at one
// address need not share; compare them without it.
#include <regex>
#include <string>

namespace vexo::fakes {

inline std::string without_elapsed_time(const std::string& text) {
  return std::regex_replace(text, std::regex(" after [0-9]+ ms"), " after N ms");
}

}  // namespace vexo::fakes

#include "os/error_text.hpp"

namespace vexo::fakes {

// The system's words for a failure a test provokes: Linux's text, or on Windows the text of the
// Win32 code that the same call answers there (as wine answers it; the message is the system's
// own, in its language).
inline std::string system_text([[maybe_unused]] const std::string& linux_text, [[maybe_unused]] int windows_code) {
#ifdef _WIN32
  return os::os_error_text(windows_code);
#else
  return linux_text;
#endif
}

}  // namespace vexo::fakes
