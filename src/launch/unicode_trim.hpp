#pragma once
// Trimming white space as Unicode defines it (the White_Space property), both ends, UTF-8.
#include <string>
#include <string_view>

namespace vexo::launch {

std::string trim_unicode(std::string_view text);

}  // namespace vexo::launch
