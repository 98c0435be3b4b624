#pragma once
// Percent-encoding that keeps only the RFC 3986 unreserved set (A-Z a-z 0-9 - . _ ~).
#include <string>
#include <string_view>

namespace vexo {

std::string percent_encode(std::string_view text);

}  // namespace vexo
