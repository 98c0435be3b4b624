#pragma once
// The system's error text, the one form every failure of a system call is reported in.
#include <string>
#include <system_error>

namespace vexo::os {

// "{message} (os error {code})".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& error);

}  // namespace vexo::os
