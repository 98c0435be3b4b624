#pragma once
// The build list, "builds.json" in the game folder. The four default builds are always present.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::core {

struct BuildProfile {
  std::string id;
  std::string name;
  std::string edition;
  bool isDefault = false;
  std::uint64_t createdAt = 0;

  bool operator==(const BuildProfile&) const = default;
};

// default-12111, default-1214, default-263, default-vanilla, in this order.
std::vector<BuildProfile> default_builds();

json build_to_json(const BuildProfile& build);
json builds_to_json(const std::vector<BuildProfile>& builds);
// One invalid entry rejects the whole list.
Result<std::vector<BuildProfile>> builds_from_json(const json& value);
// Parses a file's text; also rejects an entry with a known key twice.
Result<std::vector<BuildProfile>> builds_from_file_text(std::string_view text);

// The file's list with the missing default builds appended. A missing, damaged or empty file is
// replaced by the default builds (written to the file). Never fails.
std::vector<BuildProfile> load_builds(const std::filesystem::path& game);
// The error is the system's text.
Status save_builds(const std::filesystem::path& game, const std::vector<BuildProfile>& builds);

// create_build's rules.
// "1.21.4", "26.3" and "vanilla" stay (exact); everything else becomes "1.21.11".
std::string build_edition_for(std::string_view edition);
// The trimmed name, or "Сборка " followed by the edition as given when nothing is left.
std::string build_name_for(std::string_view name, std::string_view edition);
// "custom-<seconds>", with "-2", "-3", ... appended when the list already holds that id.
std::string new_build_id(std::uint64_t seconds, const std::vector<BuildProfile>& builds);

}  // namespace vexo::core
