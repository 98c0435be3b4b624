/*
 * Turns the Fabric profile and the game's version JSON into a LibraryPlan: classpath files plus
 * download items for the target system. Fabric libraries come first and are located by their Maven
 * coordinates. The game's libraries follow, filtered by their rules, each adding its "artifact"
 * download and its natives classifier. A set of group:artifact keys drops later duplicates, so a
 * library named by both the Fabric profile and the game keeps the Fabric copy. Every stored path
 * is checked to stay inside the libraries folder before it is used.
 */
#include "launch/libraries.hpp"

#include <cctype>
#include <unordered_set>

#include "core/endpoints.hpp"
#include "util/names.hpp"

namespace vexo::launch {
namespace {

// One download entry as it appears under "downloads" in the version JSON; sha1 and size stay empty
// when the JSON lacks them.
struct Download {
  std::string url;
  std::string path;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// An object with "path" and "url" texts whose path stays inside the libraries folder.
std::optional<Download> download_of(const json* object) {
  if (!object) return std::nullopt;
  auto path = text_member(*object, "path");
  auto url = text_member(*object, "url");
  // An entry whose path could climb out of the libraries folder is dropped as if it were absent.
  if (!path || !url || !library_path_is_usable(*path)) return std::nullopt;
  std::optional<std::uint64_t> size;
  // A size is kept only when it is an unsigned JSON number; a negative or fractional value leaves
  // it empty.
  if (auto it = object->find("size"); it != object->end() && it->is_number_unsigned()) size = it->get<std::uint64_t>();
  return Download{*url, *path, text_member(*object, "sha1"), size};
}

}  // namespace

bool library_path_is_usable(std::string_view path) {
  return relative_path_is_safe(path) && !has_parent_part(path);
}

// For example, "net.fabricmc:fabric-loader:0.16.0" gives the path
// "net/fabricmc/fabric-loader/0.16.0/fabric-loader-0.16.0.jar" and the key
// "net.fabricmc:fabric-loader". "a.b:c:1:natives" gives "a/b/c/1/c-1-natives.jar" and the key
// "a.b:c-natives". Parts after the fourth are ignored.
std::optional<MavenPath> maven_path(std::string_view coordinate) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = coordinate.find(':', start);
    if (colon == std::string_view::npos) {
      parts.push_back(coordinate.substr(start));
      break;
    }
    parts.push_back(coordinate.substr(start, colon - start));
    start = colon + 1;
  }
  // Empty parts are not refused here; the callers check the resulting path with
  // library_path_is_usable.
  if (parts.size() < 3) return std::nullopt;
  std::string group_path(parts[0]);
  for (auto& c : group_path)
    if (c == '.') c = '/';
  std::string artifact(parts[1]), version(parts[2]);
  std::string suffix = parts.size() > 3 ? "-" + std::string(parts[3]) : "";
  return MavenPath{group_path + "/" + artifact + "/" + version + "/" + artifact + "-" + version + suffix + ".jar",
                   std::string(parts[0]) + ":" + artifact + suffix};
}

// A value that is not an array allows the library. Otherwise it starts refused and the last rule
// that applies decides, with a missing action counting as allow. For example, [{allow}, {disallow,
// os: this target's name}] gives false.
bool rules_allow(const json& rules, const platform::GameTarget& target) {
  if (!rules.is_array()) return true;
  bool allowed = false;
  for (const auto& rule : rules) {
    const json* os = object_member(rule, "os");
    bool applies = true;
    if (os) {
      auto name = text_member(*os, "name");
      auto arch = text_member(*os, "arch");
      // An arch condition applies to every architecture except the target's excluded one.
      applies = (!name || *name == target.os_name) && (!arch || *arch != target.excluded_arch);
    }
    if (!applies) continue;
    auto action = text_member(rule, "action");
    allowed = !action || *action == "allow";
  }
  return allowed;
}

bool is_native_library(std::string_view name, const platform::GameTarget& target) {
  // The classifier must follow a colon, so it matches only as a coordinate part, and any foreign
  // architecture mark excludes the name.
  if (name.find(":" + std::string(target.natives_classifier)) == std::string_view::npos) return false;
  for (std::string_view mark : target.foreign_arch_marks)
    if (name.find(mark) != std::string_view::npos) return false;
  return true;
}

LibraryPlan collect_libraries(const json& fabric_profile, const json& version_json,
                              const std::filesystem::path& libraries_dir, const platform::GameTarget& target) {
  LibraryPlan plan;
  std::unordered_set<std::string> taken;

  const json* fabric_libraries = member(fabric_profile, "libraries");
  if (fabric_libraries && fabric_libraries->is_array()) {
    std::string default_base = core::endpoints().fabricMaven;
    for (const auto& library : *fabric_libraries) {
      auto name = text_member(library, "name");
      if (!name) continue;
      auto maven = maven_path(*name);
      if (!maven || !library_path_is_usable(maven->path)) continue;
      // Trailing slashes are trimmed so that joining the base and the path gives exactly one
      // slash.
      std::string base = text_member(library, "url").value_or(default_base);
      while (!base.empty() && base.back() == '/') base.pop_back();
      // The key is claimed only after the path passed its checks, so an unusable entry never hides
      // a later usable one.
      if (!taken.insert(maven->key).second) continue;
      auto file = libraries_dir / maven->path;
      plan.classpath.push_back(file);
      // Fabric libraries are never native and carry no size.
      plan.items.push_back({base + "/" + maven->path, file, text_member(library, "sha1"), false});
    }
  }

  const json* game_libraries = member(version_json, "libraries");
  if (game_libraries && game_libraries->is_array()) {
    for (const auto& library : *game_libraries) {
      const json* rules = member(library, "rules");
      // A library without rules is checked against a null JSON value, which allows it.
      if (!rules_allow(rules ? *rules : json(), target)) continue;
      std::string name = text_member(library, "name").value_or("");
      auto maven = maven_path(name);
      // With no usable coordinate the raw name is the key: two nameless libraries share the key
      // "", so only the first one's artifact is kept.
      std::string key = maven ? maven->key : name;
      bool native = is_native_library(name, target);
      const json* downloads = object_member(library, "downloads");
      if (auto artifact = download_of(downloads ? object_member(*downloads, "artifact") : nullptr)) {
        if (taken.insert(key).second) {
          auto file = libraries_dir / artifact->path;
          plan.classpath.push_back(file);
          plan.items.push_back({artifact->url, file, artifact->sha1, native, artifact->size});
        }
      }
      const json* classifiers = downloads ? object_member(*downloads, "classifiers") : nullptr;
      const std::string classifier_key(target.natives_classifier);
      // A natives classifier is always downloaded and marked native, but it is neither
      // deduplicated nor put on the classpath.
      if (auto classifier = download_of(classifiers ? object_member(*classifiers, classifier_key.c_str()) : nullptr))
        plan.items.push_back({classifier->url, libraries_dir / classifier->path, classifier->sha1, true, classifier->size});
    }
  }
  return plan;
}

}  // namespace vexo::launch
