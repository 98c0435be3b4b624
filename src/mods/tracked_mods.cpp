#include "mods/tracked_mods.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/json_strict.hpp"

namespace vexo::mods {
namespace {

constexpr std::array<std::string_view, 6> kMembers = {"project_id", "slug", "title",
                                                      "version_id", "version_number", "filename"};

std::optional<TrackedModMeta> record_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  std::array<std::string, 6> texts;
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    auto it = value.find(std::string(kMembers[i]));
    if (it == value.end() || !it->is_string()) return std::nullopt;
    texts[i] = it->get<std::string>();
  }
  return TrackedModMeta{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
}

// Checks every record as written: the parsed object keeps only the later of two equal keys, but
// an invalid earlier record still spoils the whole file.
bool every_written_record_valid(std::string_view text) {
  bool valid = true;
  const json::parser_callback_t check = [&valid](int depth, json::parse_event_t event, json& parsed) {
    const bool record_end = event == json::parse_event_t::object_end || event == json::parse_event_t::array_end ||
                            event == json::parse_event_t::value;
    if (depth == 1 && record_end && !record_from_json(parsed)) valid = false;
    return true;
  };
  try {
    [[maybe_unused]] const json whole = json::parse(text, check);
  } catch (const json::exception&) {
    return false;
  }
  return valid;
}

}  // namespace

std::filesystem::path tracked_mods_path(const std::filesystem::path& game, std::string_view buildId) {
  return core::build_dir(game, buildId) / "modrinth_meta.json";
}

TrackedMods tracked_mods_from_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->value.is_object()) return {};
  // A record's member given twice spoils the record; a key of the outer object given twice does
  // not (the later record counts, which is what the parser keeps).
  std::vector<std::string_view> members(kMembers.begin(), kMembers.end());
  if (has_duplicate_among(parsed->duplicates, 2, members)) return {};
  const bool key_repeated = std::any_of(parsed->duplicates.begin(), parsed->duplicates.end(),
                                        [](const DuplicateKey& d) { return d.depth == 1; });
  if (key_repeated && !every_written_record_valid(text)) return {};
  TrackedMods records;
  for (const auto& [key, value] : parsed->value.items()) {
    auto record = record_from_json(value);
    if (!record) return {};
    records[key] = std::move(*record);
  }
  return records;
}

std::string tracked_mods_text(const TrackedMods& records) {
  json object = json::object();
  for (const auto& [key, r] : records)
    object[key] = json{{"project_id", r.project_id}, {"slug", r.slug},
                       {"title", r.title},           {"version_id", r.version_id},
                       {"version_number", r.version_number}, {"filename", r.filename}};
  return dump_pretty(object);
}

TrackedMods load_tracked_mods(const std::filesystem::path& game, std::string_view buildId) {
  std::ifstream in(tracked_mods_path(game, buildId), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  return tracked_mods_from_text(text.str());
}

void save_tracked_mods(const std::filesystem::path& game, std::string_view buildId, const TrackedMods& records) {
  (void)replace_file(tracked_mods_path(game, buildId), tracked_mods_text(records));
}

void update_tracked_mods(const std::filesystem::path& game, std::string_view buildId, std::chrono::milliseconds wait,
                         const std::function<bool(TrackedMods&)>& change) {
  // Without the lock (held elsewhere past the wait) the change is still saved: the last save wins,
  // as it would on a file system that gives no locks.
  [[maybe_unused]] const auto locked = core::lock_folder(core::build_dir(game, buildId), wait);
  TrackedMods records = load_tracked_mods(game, buildId);
  if (change(records)) save_tracked_mods(game, buildId, records);
}

}  // namespace vexo::mods
