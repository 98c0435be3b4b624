#pragma once
// Trimming white space as Unicode defines it (the White_Space property), both ends, UTF-8.
#include <string>
#include <string_view>

namespace vexo::accounts {

std::string trim_white_space(std::string_view text);

}  // namespace vexo::accounts
