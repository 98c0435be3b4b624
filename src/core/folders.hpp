#pragma once
// Where the launcher keeps its files: the data folder (settings), the game folder (build list,
// shared game files, primary build) and the folder of each build. Only `LauncherState` touches
// the disk, to resolve the paths it keeps.
#include <filesystem>
#include <vector>
#include <string>
#include <string_view>

namespace vexo::core {

// The build whose folder is the game folder itself.
inline constexpr std::string_view kPrimaryBuildId = "default-12111";

// The per-user configuration folder joined with ".vexorellium"; "./.vexorellium" without one.
std::filesystem::path data_dir();
// `gameDir` trimmed of white space; the data folder when nothing is left.
std::filesystem::path game_dir(std::string_view gameDir);
// Non-empty, neither "." nor "..", and without "/", "\", ":" or a NUL byte (which no path can
// hold).
bool is_plain_folder_name(std::string_view id);
// An id holding a NUL byte is a plain name to the rules, so it names <game>/builds/<id>: a build
// whose folder cannot exist (the system would cut the path at the NUL and reach another folder).
bool names_unreachable_build(std::string_view buildId);
// The game folder for "", "default-12111" and every other id that is not a plain folder name;
// otherwise <game>/builds/<id>. For an unreachable build, a path under "builds" that the system
// refuses to open or create (its last name is longer than any file system allows), so that
// every read finds nothing there and every write fails.
std::filesystem::path build_dir(const std::filesystem::path& game, std::string_view buildId);
// build_dir joined with "mods".
std::filesystem::path build_mods_dir(const std::filesystem::path& game, std::string_view buildId);
// data_dir joined with "launcher_settings.json", whatever gameDir says.
std::filesystem::path settings_path();
// <game>/Vexorellium/globals_auth.json, the client's account file.
std::filesystem::path account_file_path(const std::filesystem::path& game);

// The launcher's own state around the build folder `build`, resolved once: the settings file,
// the lock files of the data and game folders,
// the build list, the key of the protected secrets, the client's account file and Telegram files
// (they hold a token, and the bot they name may send the client commands), and the folders that
// the launcher fills in the game folder (builds, runtime, versions, libraries, assets, natives),
// save the one that holds the build folder itself, and `build_files`: the launcher's own files
// inside the build folder. Content that a build brings along (a modpack's files) never goes there.
class LauncherState {
 public:
  LauncherState(const std::filesystem::path& game, const std::filesystem::path& build,
                const std::vector<std::filesystem::path>& build_files = {});
  // `target` would be, or lie inside, one of them.
  bool holds(const std::filesystem::path& target) const;

 private:
  std::vector<std::filesystem::path> resolved_;
};

// The folders from `folder` up to (not including) `stop` that do not exist yet, the deepest first.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& stop, const std::filesystem::path& folder);
// Equal component by component (a trailing separator does not count).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// The path as UTF-8 text; bytes without a text form become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vexo::core
