/*
 * Converts the build list between BuildProfile records, JSON and the text of builds.json, and
 * reads and writes that file. Reading runs a strict parse with its duplicate-key check, then
 * validates each entry. Any failure or an empty list makes load_builds fall back to the default
 * builds, which it saves only while holding the folder lock. A valid list gets any missing default
 * ids appended. save_builds creates the game folder, takes the same lock with the same wait and
 * replaces the whole file.
 */
#include "core/builds.hpp"

#include <algorithm>

#include "core/folder_lock.hpp"
#include "core/read_file.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"
#include "util/json_strict.hpp"
#include "util/unicode.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;

fs::path builds_path(const fs::path& game) { return game / "builds.json"; }

// A missing key and a non-text value give different messages; the latter names the type that was
// found.
Result<std::string> text_member(const json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return fail(std::string("a build lacks `") + key + "`");
  if (!it->is_string()) return fail(std::string("`") + key + "` must be a text, not " + it->type_name());
  return it->get<std::string>();
}

// id, name and edition are required and checked in that order, so only the first failure is
// reported; isDefault and createdAt are optional and stay false and 0 when absent.
Result<BuildProfile> build_from_json(const json& entry) {
  if (!entry.is_object()) return fail(std::string("a build must be an object, not ") + entry.type_name());
  BuildProfile build;
  auto id = text_member(entry, "id");
  if (!id) return fail(id.error());
  auto name = text_member(entry, "name");
  if (!name) return fail(name.error());
  auto edition = text_member(entry, "edition");
  if (!edition) return fail(edition.error());
  build.id = std::move(*id);
  build.name = std::move(*name);
  build.edition = std::move(*edition);
  if (auto it = entry.find("isDefault"); it != entry.end()) {
    if (!it->is_boolean()) return fail(std::string("`isDefault` must be true or false, not ") + it->type_name());
    build.isDefault = it->get<bool>();
  }
  if (auto it = entry.find("createdAt"); it != entry.end()) {
    // A negative number is stored as signed; only unsigned storage is a whole number >= 0.
    if (it->is_number_unsigned()) build.createdAt = it->get<std::uint64_t>();
    else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) build.createdAt = it->get<std::uint64_t>();
    else return fail("`createdAt` must be a whole number from 0 to 18446744073709551615");
  }
  return build;
}

}  // namespace

// Every default build has isDefault true and createdAt 0.
std::vector<BuildProfile> default_builds() {
  return {
      {"default-12111", "Vexorellium 1.21.11", "1.21.11", true, 0},
      {"default-1214", "Vexorellium 1.21.4", "1.21.4", true, 0},
      {"default-263", "Vexorellium 26.3", "26.3", true, 0},
      {"default-vanilla", "Vexorellium Vanilla", "vanilla", true, 0},
  };
}

json build_to_json(const BuildProfile& build) {
  json out = json::object();
  out["id"] = build.id;
  out["name"] = build.name;
  out["edition"] = build.edition;
  out["isDefault"] = build.isDefault;
  out["createdAt"] = build.createdAt;
  return out;
}

json builds_to_json(const std::vector<BuildProfile>& builds) {
  json out = json::array();
  for (const auto& build : builds) out.push_back(build_to_json(build));
  return out;
}

// Stops at the first invalid entry, so a partial list is never returned.
Result<std::vector<BuildProfile>> builds_from_json(const json& value) {
  if (!value.is_array()) return fail(std::string("the build list must be an array, not ") + value.type_name());
  std::vector<BuildProfile> builds;
  for (const auto& entry : value) {
    auto build = build_from_json(entry);
    if (!build) return fail(build.error());
    builds.push_back(std::move(*build));
  }
  return builds;
}

Result<std::vector<BuildProfile>> builds_from_file_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return fail(parsed.error());
  // Depth 2: the keys of the objects inside the top-level array.
  if (has_duplicate_among(parsed->duplicates, 2, {"id", "name", "edition", "isDefault", "createdAt"}))
    return fail("a build key stands twice");
  return builds_from_json(parsed->value);
}

namespace {

// An unreadable file, a parse or validation failure and an empty array all give nullopt, so
// load_builds treats each one like a missing file.
std::optional<std::vector<BuildProfile>> read_builds_file(const fs::path& game) {
  if (auto text = read_whole_file(builds_path(game)))
    if (auto read = builds_from_file_text(*text); read && !read->empty()) return std::move(*read);
  return std::nullopt;
}

}  // namespace

std::vector<BuildProfile> load_builds(const fs::path& game) {
  auto builds = read_builds_file(game);
  if (!builds) {
    // Writing the defaults is a read-modify-write too: another process may have saved its list
    // since the read, so read again under the lock before anything is replaced. A lock held
    // elsewhere means a writer: its list, read once more after the wait, is the answer; only
    // without one are the defaults answered, and then nothing is written.
    auto defaults = default_builds();
    // The file is read again whether or not the lock was won; only a held lock lets the defaults
    // be written.
    auto locked = lock_folder(game, kListLockWait);
    builds = read_builds_file(game);
    if (!builds) {
      if (locked) (void)save_builds(game, defaults);
      return defaults;
    }
  }
  // Matching is by id only, so an entry with a default id keeps its stored fields. Example: a file
  // holding default-263 and custom-1 yields those two, then default-12111, default-1214 and
  // default-vanilla.
  for (const auto& fallback : default_builds()) {
    const bool present = std::any_of(builds->begin(), builds->end(),
                                     [&](const BuildProfile& b) { return b.id == fallback.id; });
    if (!present) builds->push_back(fallback);
  }
  return *builds;
}

Status save_builds(const fs::path& game, const std::vector<BuildProfile>& builds) {
  std::error_code ec;
  // Creating the folder first lets a save into a new game folder succeed; a failure stops here
  // with the system's text.
  fs::create_directories(game, ec);
  if (ec) return fail(os::os_error_text(ec));
  auto locked = lock_folder(game, kListLockWait);
  if (!locked) return fail(locked.error());
  return replace_file(builds_path(game), dump_pretty(builds_to_json(builds)));
}

std::string build_edition_for(std::string_view edition) {
  // The comparison is exact: "26.3" stays, while "26.3 " or "Vanilla" becomes "1.21.11".
  if (edition == "26.3" || edition == "vanilla" || edition == "1.21.4") return std::string(edition);
  return "1.21.11";
}

std::string build_name_for(std::string_view name, std::string_view edition) {
  std::string trimmed = trim_unicode(name);
  // The edition is used as passed, not normalized: name "  " with edition "beta" gives the fixed
  // prefix followed by "beta", though build_edition_for turns "beta" into "1.21.11".
  if (trimmed.empty()) return "Сборка " + std::string(edition);
  return trimmed;
}

std::string new_build_id(std::uint64_t seconds, const std::vector<BuildProfile>& builds) {
  const std::string base = "custom-" + std::to_string(seconds);
  const auto taken = [&](const std::string& id) {
    return std::any_of(builds.begin(), builds.end(), [&](const BuildProfile& b) { return b.id == id; });
  };
  std::string id = base;
  // Suffixes start at 2 and rise until one is free. With seconds 100 and a list holding custom-100
  // and custom-100-2, the result is custom-100-3.
  for (unsigned suffix = 2; taken(id); ++suffix) id = base + "-" + std::to_string(suffix);
  return id;
}

}  // namespace vexo::core
