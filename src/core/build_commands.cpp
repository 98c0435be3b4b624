// The short commands on the build list.
#include <algorithm>
#include <chrono>

#include "core/builds.hpp"
#include "core/commands.hpp"
#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"

namespace vexo::core {
namespace {

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

Result<json> get_builds() {
  return builds_to_json(load_builds(game_dir(load_settings().gameDir)));
}

Result<json> create_build(platform::AppHandle& app, const std::string& name, const std::string& edition) {
  // The settings (activeBuildId) and the list both change: the data folder's lock first, then
  // the game folder's (the same one when they are one folder), so the id is chosen from the list
  // as another process last saved it.
  auto settings_lock = lock_settings();
  if (!settings_lock) return fail(settings_lock.error());
  LauncherSettings settings = load_settings();
  const auto game = game_dir(settings.gameDir);
  auto list_lock = lock_folder(game, kListLockWait);
  if (!list_lock) return fail(list_lock.error());
  auto builds = load_builds(game);
  const std::uint64_t now = unix_seconds_now();

  BuildProfile build;
  build.id = new_build_id(now, builds);
  build.name = build_name_for(name, edition);
  build.edition = build_edition_for(edition);
  build.createdAt = now;

  const auto folder = build_dir(game, build.id);
  for (const char* sub : {"mods", "config", "resourcepacks", "shaderpacks"}) {
    std::error_code ec;
    std::filesystem::create_directories(folder / sub, ec);
  }
  builds.push_back(build);
  if (auto saved = save_builds(game, builds); !saved) return fail(saved.error());
  settings.activeBuildId = build.id;
  if (auto saved = save_settings(settings); !saved) return fail(saved.error());
  announce_settings_changed(app);
  return build_to_json(build);
}

Result<json> delete_build(platform::AppHandle& app, const std::string& buildId) {
  auto settings_lock = lock_settings();
  if (!settings_lock) return fail(settings_lock.error());
  LauncherSettings settings = load_settings();
  const auto game = game_dir(settings.gameDir);
  auto list_lock = lock_folder(game, kListLockWait);
  if (!list_lock) return fail(list_lock.error());
  auto builds = load_builds(game);
  if (std::any_of(builds.begin(), builds.end(),
                  [&](const BuildProfile& b) { return b.id == buildId && b.isDefault; }))
    return fail("Базовую сборку нельзя удалить");

  std::erase_if(builds, [&](const BuildProfile& b) { return b.id == buildId; });
  if (auto saved = save_builds(game, builds); !saved) return fail(saved.error());

  // Only a folder of its own under "builds" goes; never the game folder (which is where an id
  // that is no plain folder name, one holding a NUL byte included, leads).
  const auto folder = build_dir(game, buildId);
  std::error_code ec;
  if (!same_path(folder, game) && std::filesystem::exists(folder, ec))
    std::filesystem::remove_all(folder, ec);

  if (settings.activeBuildId == buildId) {
    settings.activeBuildId = std::string(kPrimaryBuildId);
    if (save_settings(settings)) announce_settings_changed(app);
  }
  return builds_to_json(builds);
}

}  // namespace vexo::core
