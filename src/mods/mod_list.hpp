#pragma once
// The mods folder of a build as the Builds screen lists it: display names from the tracked
// records or the file name, core mods first, then by lower-cased name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/tracked_mods.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::mods {

struct BuildModEntry {
  std::string filename;
  std::string name;
  std::string version;
  bool enabled = false;
  bool isCore = false;
  std::uint64_t sizeBytes = 0;
  std::optional<std::string> projectId;

  bool operator==(const BuildModEntry&) const = default;
};

json mod_entry_to_json(const BuildModEntry& entry);
json mod_entries_to_json(const std::vector<BuildModEntry>& entries);

// The client's own jar and Fabric API, whatever the letter case.
bool is_core_mod(std::string_view name);
// The name less every trailing ".disabled" (exact case).
std::string tracking_key(std::string_view filename);
// The tracking key less every trailing ".jar" (exact case).
std::string mod_stem(std::string_view filename);

struct DisplayNameVersion {
  std::string name;
  std::string version;
  bool operator==(const DisplayNameVersion&) const = default;
};
// Name and version of a file without a tracked record, from its stem.
DisplayNameVersion display_from_stem(std::string_view stem);

// Builds one entry from a listed name (valid UTF-8) and size; nullopt when it is no mod file.
std::optional<BuildModEntry> make_mod_entry(const std::string& filename, std::uint64_t size,
                                            const TrackedMods& tracked);
// Core mods first, then by lower-cased name; stable.
void sort_mod_entries(std::vector<BuildModEntry>& entries);

std::filesystem::path build_mods_dir(const std::filesystem::path& game, std::string_view buildId);

// A file's name as the list shows it: each unit that is not valid UTF-8 becomes U+FFFD.
std::string shown_file_name(const std::filesystem::path& name);

// The entry of `folder` that a name from the list stands for: the file of exactly that name when
// there is one. Else a name that holds U+FFFD may stand for a file whose own name is not UTF-8:
// then the one entry shown under it is taken.
enum class ShownFileMatch { None, One, Several };
struct ShownFile {
  ShownFileMatch match = ShownFileMatch::None;
  std::filesystem::path name;  // the entry's own name, for One
};
ShownFile find_shown_file(const std::filesystem::path& folder, std::string_view shown);

// What a listing does when the mods folder is missing: make it (the mod list, the search), or
// answer no mods and make nothing (an installation, which makes it only for a file it writes).
enum class MissingModsFolder { Create, ListsEmpty };

// Fails only when the folder cannot be listed, with the system's text (a build id holding a NUL
// byte included, which writes nothing).
Result<std::vector<BuildModEntry>> list_build_mods(const std::filesystem::path& game, std::string_view buildId,
                                                   MissingModsFolder missing = MissingModsFolder::Create);

}  // namespace vexo::mods
