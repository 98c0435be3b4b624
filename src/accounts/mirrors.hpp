#pragma once
// The maker's download mirrors: changelog, client mod manifest and client mod files.
#include <array>
#include <string>

namespace vexo::accounts {

// The three bases in the order they are tried, each ending in "/dl" without a trailing "/".
std::array<std::string, 3> download_mirror_bases();

}  // namespace vexo::accounts
