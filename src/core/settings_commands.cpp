// The short commands on the settings and the folders.
#include "core/commands.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "platform/file_manager.hpp"

namespace vexo::core {

// Answers the record as load_settings reads it, with its fix-ups applied, and the defaults when
// the file is missing or damaged, so this command never fails.
Result<json> get_settings() { return settings_to_json(load_settings()); }

Result<json> update_settings(const json& settings) {
  auto record = settings_from_json(settings);
  // A key of the wrong type rejects the whole page record; missing keys take their defaults and
  // unknown keys are kept.
  if (!record) return fail("command update_settings: argument `settings`: " + record.error());
  if (auto saved = save_settings(*record); !saved) return fail(saved.error());
  // Answered as received: no load fix-ups.
  return settings_to_json(*record);
}

Result<json> logout_vexorellium(platform::AppHandle& app) {
  // The record is reloaded under the lock, so other fields saved meanwhile survive; only the
  // account-service login and token are cleared.
  auto saved = modify_settings([](LauncherSettings& settings) {
    settings.globalsLogin.reset();
    settings.globalsToken.reset();
  });
  if (!saved) return fail(saved.error());
  // Announced only after the save succeeds, so the page drops the cleared fields from its own copy
  // before it saves again.
  announce_settings_changed(app);
  return settings_to_json(*saved);
}

Result<json> open_folder(const std::optional<std::string>& buildId, bool modsOnly) {
  const auto game = game_dir(load_settings().gameDir);
  std::filesystem::path folder = game;
  // With no buildId the game folder itself is opened; modsOnly matters only when a build is named.
  if (buildId) folder = modsOnly ? build_mods_dir(game, *buildId) : build_dir(game, *buildId);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (auto started = platform::open_in_file_manager(folder); !started) return fail(started.error());
  return json(nullptr);
}

}  // namespace vexo::core
