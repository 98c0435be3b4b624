#pragma once
// Which library jars the game needs on the target system, where they live under "libraries",
// which go on the classpath and which carry native libraries.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/download.hpp"
#include "platform/game_target.hpp"
#include "util/json.hpp"

namespace vexo::launch {

struct MavenPath {
  std::string path;  // relative jar path, "/"-separated
  std::string key;   // group:artifact[-classifier], for de-duplication
};

// "group:artifact:version[:classifier]" -> its jar path and key; none for fewer than three parts.
std::optional<MavenPath> maven_path(std::string_view coordinate);

// A library's relative jar path (from a coordinate or a "path" key) that is used: inside the
// libraries folder, and without any ".." part, even one that would fold back inside.
bool library_path_is_usable(std::string_view path);

// A library's "rules" (any JSON value; not a list means no rules) evaluated for the target.
bool rules_allow(const json& rules, const platform::GameTarget& target);

// The native flag: ":" and the target's natives classifier in the name, and none of the target's
// foreign architecture marks anywhere.
bool is_native_library(std::string_view name, const platform::GameTarget& target);

struct LibraryPlan {
  std::vector<net::DownloadItem> items;
  std::vector<std::filesystem::path> classpath;
};

// The Fabric profile's libraries first (they win over the game's of the same key), then the
// version JSON's allowed on the target, each native classifier right after its library's artifact.
LibraryPlan collect_libraries(const json& fabric_profile, const json& version_json,
                              const std::filesystem::path& libraries_dir, const platform::GameTarget& target);

}  // namespace vexo::launch
