#pragma once
// Windows' UTF-16 text as the program's UTF-8.
#include <string>
#include <string_view>

namespace vexo::os {

// The system's own conversion: a lone surrogate, which a file name may hold, becomes U+FFFD.
std::string utf8_of(std::wstring_view wide);

}  // namespace vexo::os
