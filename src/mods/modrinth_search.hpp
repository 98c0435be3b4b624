#pragma once
// Searching Modrinth for Fabric mods of a build's game version: the request address, the hits as
// the Builds screen shows them, and the modrinth_search command's work.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_list.hpp"
#include "util/json.hpp"

namespace vexo::mods {

struct ModSearchHit {
  std::string projectId;
  std::string slug;
  std::string title;
  std::string description;
  std::optional<std::string> iconUrl;
  std::uint64_t downloads = 0;
  bool installed = false;
  std::optional<std::string> conflictReason;

  bool operator==(const ModSearchHit&) const = default;
};

json search_hit_to_json(const ModSearchHit& hit);

// "1.21.4" for that edition exactly, "1.21.11" for every other.
std::string game_version_for_edition(std::string_view edition);
// The game version of a build id as the build list has it ("1.21.11" when not listed).
std::string game_version_for_build(const std::filesystem::path& game, std::string_view buildId);

// [["project_type:mod"],["categories:fabric"],["versions:<game version>"]] without white space.
std::string search_facets_text(std::string_view gameVersion);
std::string search_url(std::string_view apiBase, std::string_view query, std::string_view gameVersion,
                       std::uint32_t offset);

// What the search reads of the build's mods.
struct InstalledMods {
  bool hasSodium = false;
  std::set<std::string> projectIds;
  std::vector<std::string> lowerFilenames;
};
InstalledMods installed_mods_of(const std::vector<BuildModEntry>& mods);

// The hits of one answer; Fabric API and hits without a project id are dropped.
std::vector<ModSearchHit> search_hits_from_answer(const json& answer, const InstalledMods& installed,
                                                  std::string_view gameVersion);

}  // namespace vexo::mods
