/*
 * Turns the files of a build's mods folder into the entries the mod list shows, and finds a file
 * again from its shown name. list_build_mods reads the folder and the build's tracked records,
 * make_mod_entry keeps only .jar and .jar.disabled files and names each from a tracked record or
 * from its file name, and sort_mod_entries puts core mods first. Names are shown as valid UTF-8,
 * so find_shown_file maps a shown name back to the real file for the commands that rename or
 * remove it.
 */
#include "mods/mod_list.hpp"


#include <algorithm>
#include <cerrno>

#include "core/folders.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"
#include "os/file_io.hpp"
#include "util/unicode.hpp"
#include "util/utf8_path.hpp"

namespace vexo::mods {
namespace {

// Strips every repeat: "a.jar.disabled.disabled" loses both suffixes.
std::string strip_trailing(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return std::string(text);
}

std::string strip_leading(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

}  // namespace

json mod_entry_to_json(const BuildModEntry& e) {
  return json{{"filename", e.filename}, {"name", e.name},         {"version", e.version},
              {"enabled", e.enabled},   {"isCore", e.isCore},     {"sizeBytes", e.sizeBytes},
              {"projectId", e.projectId ? json(*e.projectId) : json(nullptr)}};
}

json mod_entries_to_json(const std::vector<BuildModEntry>& entries) {
  json list = json::array();
  for (const auto& e : entries) list.push_back(mod_entry_to_json(e));
  return list;
}

bool is_core_mod(std::string_view name) {
  const std::string lower = lowercase_unicode(name);
  return lower.starts_with("vexorellium-") || lower.starts_with("fabric-api-");
}

// The key for tracked records: "Sodium-0.6.jar.disabled" and "Sodium-0.6.jar" share the key
// "Sodium-0.6.jar", so toggling a mod keeps its record.
std::string tracking_key(std::string_view filename) { return strip_trailing(filename, ".disabled"); }

// "Sodium-0.6.jar.disabled" gives "Sodium-0.6".
std::string mod_stem(std::string_view filename) { return strip_trailing(tracking_key(filename), ".jar"); }

// Apart from the two core prefixes, the stem splits at its first '-' or '_' only when a digit
// follows: "sodium-0.6.3" gives "sodium" and "0.6.3", while "lithium-fabric-0.12" keeps the whole
// stem as the name with an empty version.
DisplayNameVersion display_from_stem(std::string_view stem) {
  const std::string lower = lowercase_unicode(stem);
  if (lower.starts_with("vexorellium-")) return {"Vexorellium Client", strip_leading(stem, "Vexorellium-")};
  if (lower.starts_with("fabric-api-")) return {"Fabric API", strip_leading(stem, "fabric-api-")};
  const auto sep = stem.find_first_of("-_");
  if (sep != std::string_view::npos && sep + 1 < stem.size() && stem[sep + 1] >= '0' && stem[sep + 1] <= '9')
    return {std::string(stem.substr(0, sep)), std::string(stem.substr(sep + 1))};
  return {std::string(stem), ""};
}

std::optional<BuildModEntry> make_mod_entry(const std::string& filename, std::uint64_t size,
                                            const TrackedMods& tracked) {
  const std::string lower = lowercase_unicode(filename);
  // The suffix test ignores case, so "Mod.JAR" counts as enabled and "Mod.jar.DISABLED" as
  // disabled; any other name is not a mod file.
  const bool enabled = lower.ends_with(".jar");
  if (!enabled && !lower.ends_with(".jar.disabled")) return std::nullopt;
  BuildModEntry entry;
  entry.filename = filename;
  entry.enabled = enabled;
  const std::string key = tracking_key(filename);
  entry.isCore = is_core_mod(key);
  entry.sizeBytes = size;
  // A tracked record supplies the title, version and project id; without one the name and version
  // come from the file name and projectId keeps its default.
  if (auto it = tracked.find(key); it != tracked.end()) {
    entry.name = it->second.title;
    entry.version = it->second.version_number;
    entry.projectId = it->second.project_id;
  } else {
    auto shown = display_from_stem(mod_stem(filename));
    entry.name = std::move(shown.name);
    entry.version = std::move(shown.version);
  }
  return entry;
}

void sort_mod_entries(std::vector<BuildModEntry>& entries) {
  std::vector<std::pair<std::string, BuildModEntry>> keyed;
  keyed.reserve(entries.size());
  // Each entry's lowercased name is computed once here rather than at every comparison.
  for (auto& e : entries) keyed.emplace_back(lowercase_unicode(e.name), std::move(e));
  // Stable, so entries with equal lowercased names keep their listing order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.isCore != b.second.isCore) return a.second.isCore;
    return a.first < b.first;  // std::string compares as unsigned bytes
  });
  entries.clear();
  for (auto& [_, e] : keyed) entries.push_back(std::move(e));
}

std::filesystem::path build_mods_dir(const std::filesystem::path& game, std::string_view buildId) {
  return core::build_mods_dir(game, buildId);
}

// Bytes that are not valid UTF-8 show as U+FFFD, so different files can share one shown name.
std::string shown_file_name(const std::filesystem::path& name) { return to_valid_utf8(path_to_utf8(name)); }

ShownFile find_shown_file(const std::filesystem::path& folder, std::string_view shown) {
  namespace fs = std::filesystem;
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  // A file of exactly the given name wins, even when another name shows the same way.
  std::error_code missing;
  if (fs::exists(fs::status(folder / path_from_utf8(shown), missing))) return {ShownFileMatch::One, path_from_utf8(shown)};
  // Only a name that is not valid UTF-8 shows otherwise than itself, and then with a U+FFFD.
  if (shown.find(kReplacement) == std::string_view::npos) return {};
  ShownFile found;
  std::error_code ec;
  // A listing error stops the scan, and whatever was matched so far is answered.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (shown_file_name(name) != shown) continue;
    // A second match answers Several with no name, so no command acts on a name that stands for
    // more than one file.
    if (found.match != ShownFileMatch::None) return {ShownFileMatch::Several, {}};
    found = {ShownFileMatch::One, name};
  }
  return found;
}

// With ListsEmpty a folder that is surely absent lists as empty and nothing is made; otherwise the
// folder is made first and any error is left for the listing to report.
Result<std::vector<BuildModEntry>> list_build_mods(const std::filesystem::path& game, std::string_view buildId,
                                                   MissingModsFolder missing) {
  namespace fs = std::filesystem;
  // The system takes no name holding a NUL byte, so such a build's folder can be neither made
  // nor listed; it answers as a listing the system refuses, and nothing is written.
  if (core::names_unreachable_build(buildId)) return fail(os::os_error_text(os::kInvalidName));
  const fs::path folder = build_mods_dir(game, buildId);
  std::error_code ec;
  if (missing == MissingModsFolder::ListsEmpty) {
    if (!fs::exists(folder, ec) && !ec) return std::vector<BuildModEntry>{};
  } else {
    fs::create_directories(folder, ec);
  }
  // Read once for the whole listing, so every file's entry is named from the same records.
  const TrackedMods tracked = load_tracked_mods(game, buildId);

  fs::directory_iterator it(folder, ec);
  if (ec) return fail(os::os_error_text(ec));
  std::vector<BuildModEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the iterator cannot go on after an error; keep what was listed
    const fs::directory_entry& item = *it;
    std::error_code status_error;
    // Only regular files count; folders and entries whose status cannot be read are skipped.
    if (!item.is_regular_file(status_error) || status_error) continue;
    // The entry's own size: a link counts with its own length, not its target's.
    const std::uint64_t size = os::own_size(item.path());
    if (auto entry = make_mod_entry(shown_file_name(item.path().filename()), size, tracked))
      entries.push_back(std::move(*entry));
  }
  sort_mod_entries(entries);
  return entries;
}

}  // namespace vexo::mods
