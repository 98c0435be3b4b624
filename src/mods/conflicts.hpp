#pragma once
// Mods known not to work beside the client, its renderer or Sodium, and whether a build has an
// enabled Sodium and which version.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_list.hpp"

namespace vexo::mods {

inline constexpr std::string_view kSodiumProjectId = "AANobbMI";
inline constexpr std::string_view kFabricApiProjectId = "P7dR8mSH";

bool has_sodium(const std::vector<BuildModEntry>& mods);
// "major.minor" read from the first enabled Sodium file name that gives two pieces.
std::optional<std::string> sodium_version(const std::vector<BuildModEntry>& mods);
// The Russian sentence explaining the conflict, or nothing.
std::optional<std::string> conflict_reason(std::string_view slug, std::string_view title,
                                           std::string_view gameVersion, bool buildHasSodium);

}  // namespace vexo::mods
