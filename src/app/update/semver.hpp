#pragma once
// Semantic versions, as the release feed and the program's own version give them.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace vexo::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+"; ignored in comparisons
};

// Semantic Versioning 2.0.0: "MAJOR.MINOR.PATCH[-PRE][+BUILD]", no leading zeros, no "v".
Result<SemVer> parse_semver(std::string_view text);
// Precedence as the standard orders it (a pre-release sorts before its release).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vexo::update
