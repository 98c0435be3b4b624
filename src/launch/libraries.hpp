#pragma once
// Which library jars the game needs on Windows x64, where they live under "libraries", which go on
// the classpath and which carry native libraries.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/download.hpp"
#include "util/json.hpp"

namespace vexo::launch {

struct MavenPath {
  std::string path;  // relative jar path, "/"-separated
  std::string key;   // group:artifact[-classifier], for de-duplication
};

// "group:artifact:version[:classifier]" -> its jar path and key; none for fewer than three parts.
std::optional<MavenPath> maven_path(std::string_view coordinate);

// A library's "rules" (any JSON value; not a list means no rules) evaluated for Windows x64.
bool rules_allow(const json& rules);

// True for a relative path that stays inside its folder: not absolute, no drive or root, no "..".
bool library_path_is_safe(std::string_view relative);

// ":natives-windows" in the name and neither "arm64" nor "x86" anywhere.
bool is_windows_x64_native(std::string_view name);

struct LibraryPlan {
  std::vector<net::DownloadItem> items;
  std::vector<std::filesystem::path> classpath;
};

// The Fabric profile's libraries first (they win over the game's of the same key), then the
// version JSON's, each native classifier right after its library's artifact.
LibraryPlan collect_libraries(const json& fabric_profile, const json& version_json,
                              const std::filesystem::path& libraries_dir);

}  // namespace vexo::launch
