#pragma once
// What the Modrinth installation remembers of each mod file it put into a build:
// "modrinth_meta.json" in the build folder, keyed by the file's tracking key.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vexo::mods {

struct TrackedModMeta {
  std::string project_id;
  std::string slug;
  std::string title;
  std::string version_id;
  std::string version_number;
  std::string filename;

  bool operator==(const TrackedModMeta&) const = default;
};

using TrackedMods = std::map<std::string, TrackedModMeta>;

std::filesystem::path tracked_mods_path(const std::filesystem::path& game, std::string_view buildId);

// The records of a file's text; empty for anything that is not exactly the expected shape.
TrackedMods tracked_mods_from_text(std::string_view text);
// The written form: two-space indentation, members in record order, "{}" when empty.
std::string tracked_mods_text(const TrackedMods& records);

// Never fails: a missing or malformed file reads as no records.
TrackedMods load_tracked_mods(const std::filesystem::path& game, std::string_view buildId);
// Failures are ignored. The file is replaced through a temporary sibling so that a concurrent
// load never sees half a file (which would read as no records and lose them at its next save).
void save_tracked_mods(const std::filesystem::path& game, std::string_view buildId, const TrackedMods& records);

// A read-modify-write of the build's records under the build folder's lock, so overlapping
// installs and removals, in this process or another, each keep the others' records: loads them,
// lets `change` edit them (answering whether it changed anything) and saves them. Waits at most
// `wait` for the lock and then goes ahead without it; failures are ignored, as for a save.
void update_tracked_mods(const std::filesystem::path& game, std::string_view buildId, std::chrono::milliseconds wait,
                         const std::function<bool(TrackedMods&)>& change);

}  // namespace vexo::mods
