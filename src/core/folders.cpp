/*
 * Derives the launcher's paths from the data folder, the game folder and a build id, and decides
 * whether a path falls inside the launcher's own state. LauncherState resolves its protected paths
 * once, following links that exist, and holds() resolves the target the same way before comparing
 * whole components. missing_folders gives callers the folders still to create, and same_path gives
 * a lexical equality that ignores empty and inner "." elements.
 */
#include "core/folders.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/client_files.hpp"
#include "core/folder_lock.hpp"
#include "platform/folders.hpp"
#include "platform/secret_store.hpp"
#include "util/names.hpp"
#include "util/unicode.hpp"
#include "util/utf8_path.hpp"

namespace vexo::core {

std::filesystem::path data_dir() {
  // Without a configuration folder the result is a relative path, so it depends on the working
  // directory.
  return platform::user_config_dir().value_or(std::filesystem::path(".")) / ".vexorellium";
}

std::filesystem::path game_dir(std::string_view gameDir) {
  const std::string trimmed = trim_unicode(gameDir);
  // For example, a gameDir of "  " trims to nothing and gives data_dir().
  if (trimmed.empty()) return data_dir();
  return path_from_utf8(trimmed);
}

bool is_plain_folder_name(std::string_view id) {
  return is_plain_name(id);
}

bool names_unreachable_build(std::string_view buildId) { return holds_nul(buildId); }

std::filesystem::path build_dir(const std::filesystem::path& game, std::string_view buildId) {
  // 255 bytes is the longest name Linux and Windows file systems take.
  if (names_unreachable_build(buildId)) return game / "builds" / std::string(300, '~');
  // For example, ".." and "a/b" are not plain names, so they give the game folder itself and no
  // such id leads outside <game>/builds.
  if (buildId.empty() || buildId == kPrimaryBuildId || !is_plain_folder_name(buildId)) return game;
  return game / "builds" / path_from_utf8(buildId);
}

std::filesystem::path build_mods_dir(const std::filesystem::path& game, std::string_view buildId) {
  return build_dir(game, buildId) / "mods";
}

std::filesystem::path settings_path() { return data_dir() / "launcher_settings.json"; }

std::filesystem::path account_file_path(const std::filesystem::path& game) {
  return game / "Vexorellium" / "globals_auth.json";
}

namespace {

// Empty elements (repeated or trailing separators) and inner "." elements do not count.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    if (part.empty()) continue;
    // A leading "." is kept, so "./x" and "x" differ; for example, "a//./b/" gives {a, b}.
    if (part == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

// Symbolic links that exist are followed, so another spelling of a folder is no way around.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ec;
  auto real = std::filesystem::weakly_canonical(path, ec);
  // When canonicalisation fails, the fall-back is purely lexical and follows no links.
  if (ec) real = std::filesystem::absolute(path, ec).lexically_normal();
  return real;
}

bool is_inside(const std::filesystem::path& target, const std::filesystem::path& folder) {
  const auto t = components(target);
  const auto f = components(folder);
  // Whole components are compared, so /g/builds2 is not inside /g/builds, and a folder counts as
  // inside itself.
  return f.size() <= t.size() && std::equal(f.begin(), f.end(), t.begin());
}

}  // namespace

LauncherState::LauncherState(const std::filesystem::path& game, const std::filesystem::path& build,
                             const std::vector<std::filesystem::path>& build_files) {
  std::vector<std::filesystem::path> state = {settings_path(), lock_file_path(data_dir()), game / "builds.json",
                                              lock_file_path(game), account_file_path(game)};
  std::ranges::copy(telegram_files(game, build), std::back_inserter(state));
  if (auto key = platform::secret_key_file()) state.push_back(*key);
  for (const char* folder : {"builds", "runtime", "versions", "libraries", "assets", "natives"})
    state.push_back(game / folder);
  const auto real_build = resolved(build);
  for (const auto& p : state)
    if (auto real = resolved(p); !is_inside(real_build, real)) resolved_.push_back(std::move(real));
  // build_files are added without that test, because they lie inside the build folder.
  for (const auto& p : build_files) resolved_.push_back(resolved(p));
}

bool LauncherState::holds(const std::filesystem::path& target) const {
  const auto real = resolved(target);
  return std::any_of(resolved_.begin(), resolved_.end(), [&](const auto& state) { return is_inside(real, state); });
}

std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& stop, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  // For example, stop /g and folder /g/a/b, where only /g exists, give {/g/a/b, /g/a}; an error
  // from exists() counts as missing, and a root path ends the walk.
  for (auto at = folder; at != stop && at.has_relative_path() && !std::filesystem::exists(at, ec); at = at.parent_path())
    missing.push_back(at);
  return missing;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Lexical only: no links are followed, so two spellings of one folder can compare unequal.
  return components(a) == components(b);
}

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path_to_utf8(path)); }

}  // namespace vexo::core
