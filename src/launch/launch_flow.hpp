#pragma once
// The steps of one launch, from the settings to a running game and its watcher.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/builds.hpp"
#include "core/settings.hpp"
#include "platform/app_handle.hpp"
#include "platform/game_target.hpp"
#include "platform/process.hpp"
#include "util/result.hpp"

namespace vexo::launch {

// "1.21.4" for the edition "1.21.4", "1.21.11" for every other edition.
std::string game_version_for_edition(std::string_view edition);
// The build whose id is exactly `active_id`, else the first; the list is never empty.
const core::BuildProfile& active_build(const std::vector<core::BuildProfile>& builds, std::string_view active_id);

// The refusal of a game folder too long for what a launch makes below it on `target`, naming it;
// nothing where it fits.
std::optional<std::string> game_folder_too_long(const std::filesystem::path& game_dir,
                                                const platform::GameTarget& target);

// Rewrites the client's files for the build about to start; every failure is ignored.
void sync_client_files(const core::LauncherSettings& settings, const std::filesystem::path& game_dir,
                       const core::BuildProfile& build, const std::filesystem::path& build_dir);

// Prepares the active build and starts the game; the error text of the first failing step.
Status run_launch(platform::AppHandle& app);

// The watcher thread's body: waits for the game, then reports "stopped" and brings "main" back.
void watch_game(platform::ChildProcess game, platform::AppHandle& app, bool close_on_launch);

}  // namespace vexo::launch
