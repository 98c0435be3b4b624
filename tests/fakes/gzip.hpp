#pragma once
// gzip bodies for fake servers that send "Content-Encoding: gzip".
#include <string>
#include <string_view>

namespace vexo::fakes {

std::string gzip(std::string_view data);

}  // namespace vexo::fakes
