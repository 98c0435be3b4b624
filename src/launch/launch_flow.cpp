/*
 * Runs one launch from the stored settings to a started game. run_launch makes the game folder
 * absolute and checks its length, then resolves the account and picks the active build and its
 * game version. It then ensures Java, fetches the client manifest, installs the game version and
 * the mods, rewrites the client files and builds the command line, returning the text of the first
 * step that fails. start_game starts Java in the build folder and detaches a thread running
 * watch_game. That thread holds a reference to the app handle until the game exits, so the handle
 * must outlive the game.
 */
#include "launch/launch_flow.hpp"

#include <thread>

#include "core/client_files.hpp"
#include "core/folders.hpp"
#include "core/http_presets.hpp"
#include "core/read_file.hpp"
#include "launch/client_mods.hpp"
#include "launch/command_line.hpp"
#include "launch/java_runtime.hpp"
#include "launch/launch_account.hpp"
#include "launch/progress.hpp"
#include "launch/version_install.hpp"
#include "util/atomic_file.hpp"

namespace vexo::launch {
namespace fs = std::filesystem;
namespace {

// Progress 98 is sent before the process exists and 100 only after it started, so a failed start
// stops the bar at 98.
Status start_game(platform::AppHandle& app, const platform::GameTarget& target, const fs::path& java,
                  std::vector<std::string> arguments, const fs::path& build_dir, bool close_on_launch) {
  emit_launch_progress(app, "Запуск Minecraft...", 98);
  // The build folder is the working directory, which is why run_launch makes the game folder
  // absolute before it reaches the arguments.
  auto game = platform::start_process({.program = java,
                                       .arguments = std::move(arguments),
                                       .working_dir = build_dir,
                                       .no_console_window = target.hide_console_window});
  if (!game)
    return fail("Не удалось запустить " + std::string(platform::java_program_name(target)) + ": " + game.error());

  emit_launch_progress(app, "Игра запущена!", 100);
  (void)app.emit("game-state", "running");
  // The window is hidden only when it exists; watch_game tests the same flag before bringing it
  // back, so a window the player kept open is left alone.
  if (close_on_launch && app.has_window("main")) (void)app.hide_window("main");
  // Not joined: the watcher is the game's only link back to us. std::thread throws when it
  // cannot start, which ends the process, as every failed expectation does.
  std::thread(watch_game, std::move(*game), std::ref(app), close_on_launch).detach();
  return {};
}

}  // namespace

// The comparison is exact: "1.21.5" or "1.21.4 " with a trailing space both give "1.21.11".
std::string game_version_for_edition(std::string_view edition) {
  return edition == "1.21.4" ? "1.21.4" : "1.21.11";
}

// The result is a reference into `builds`, so the vector must outlive its use; run_launch keeps it
// as a local for the whole launch.
const core::BuildProfile& active_build(const std::vector<core::BuildProfile>& builds, std::string_view active_id) {
  for (const auto& b : builds)
    if (b.id == active_id) return b;
  return builds.front();
}

void sync_client_files(const core::LauncherSettings& settings, const fs::path& game_dir,
                       const core::BuildProfile& build, const fs::path& build_dir) {
  // The cosmetics selection is read from the game folder and written back under this build's id,
  // so the client sees the current choice for the build it starts.
  core::write_cosmetics_selection(game_dir, build.id, core::read_cosmetics_selection(game_dir));
  (void)core::write_fps_boost(build_dir, settings.fpsBoost);
  // The telegram settings are written even when telegram is off; whether they are used is decided
  // by the flag on the command line.
  core::write_telegram_properties(game_dir, build.id, settings.telegramToken, settings.telegramChatId);
  // When the build folder is the game folder, the account file is already where the client reads
  // it, so copying it would only overwrite it with itself.
  if (core::same_path(build_dir, game_dir)) return;
  std::error_code ec;
  // A failure here is not checked: the copy below then fails too, and that failure is ignored as
  // well.
  fs::create_directories(build_dir / "Vexorellium", ec);
  // Copied through a temporary sibling, so the client never reads half a file.
  if (auto account = core::read_whole_file(core::account_file_path(game_dir)))
    (void)replace_secret_file(core::account_file_path(build_dir), *account);
}

std::optional<std::string> game_folder_too_long(const fs::path& game_dir, const platform::GameTarget& target) {
  // The length counts native path characters, which are UTF-16 units on Windows and bytes
  // elsewhere.
  const std::size_t length = game_dir.native().size();
  // A limit of 0 means no limit. For example, a limit of 100 with a 120-character folder gives the
  // text "120 символов, можно не больше 100".
  if (target.longest_game_folder == 0 || length <= target.longest_game_folder) return std::nullopt;
  return "Путь к папке игры слишком длинный (" + std::to_string(length) + " символов, можно не больше " +
         std::to_string(target.longest_game_folder) + "): " + core::path_text(game_dir);
}

Status run_launch(platform::AppHandle& app) {
  const platform::GameTarget& target = platform::game_target();
  // 1. Settings and the game folder.
  core::LauncherSettings settings = core::load_settings();
  // Made absolute: the game runs in the build folder, where a relative path would point elsewhere.
  std::error_code ec;
  // If `absolute` fails, the path is kept as it is rather than ending the launch.
  fs::path game_dir = core::game_dir(settings.gameDir);
  if (fs::path absolute = fs::absolute(game_dir, ec); !ec) game_dir = absolute;
  // Before anything is made there: a launch cut short half-way helps nobody.
  if (auto too_long = game_folder_too_long(game_dir, target)) return fail(*too_long);
  // The error is not checked here; a folder that could not be made fails the first step that
  // writes into it, with that step's text.
  fs::create_directories(game_dir, ec);

  // 2. The account.
  auto account = resolve_launch_account(settings, app);
  if (!account) return fail(account.error());

  // 3. The active build, its game version and folders; one download client.
  const std::vector<core::BuildProfile> builds = core::load_builds(game_dir);
  // The settings may name a build that was deleted; the first build then starts instead.
  const core::BuildProfile& build = active_build(builds, settings.activeBuildId);
  const std::string game_version = game_version_for_edition(build.edition);
  const fs::path build_dir = core::build_dir(game_dir, build.id);
  const fs::path mods_dir = build_dir / "mods";
  // The error is ignored here as well; update_client_mods reports a mods folder it cannot write.
  fs::create_directories(mods_dir, ec);
  // One client is shared by the Java, manifest, version and mod downloads, so they all use the
  // same download options.
  const net::HttpClient client = core::download_http_client();

  // 4. Java.
  auto java = ensure_java_runtime(game_dir, app, client, target);
  if (!java) return fail(java.error());

  // 5. The client's manifest.
  emit_launch_progress(app, "Проверка обновлений Vexorellium...", 22);
  // The manifest's loaderVersion is used twice, once for the version install and once for the
  // command line, so both see the same loader.
  auto manifest = fetch_client_manifest(game_version, client);
  if (!manifest) return fail(manifest.error());

  // 6. The game version with its loader.
  auto installed = install_game_version(game_dir, game_version, manifest->loaderVersion, app, client, target);
  if (!installed) return fail(installed.error());

  // 7. The client's mods.
  emit_launch_progress(app, "Обновление Vexorellium v" + manifest->version + "...", 78);
  // The mods step already returns a Status, so its failure is passed on as it is, not rewrapped.
  if (auto mods = update_client_mods(*manifest, settings, mods_dir, client); !mods) return mods;

  // 8. The files the client's mods read.
  emit_launch_progress(app, "Синхронизация гардероба и настроек...", 90);
  sync_client_files(settings, game_dir, build, build_dir);

  // 9 and 10. The command line and the game.
  LaunchArgumentsInput input{
      .ramMb = settings.ramMb,
      .incognito = settings.incognito,
      .fpsBoost = settings.fpsBoost,
      .telegramEnabled = settings.telegramEnabled,
      .telegramToken = settings.telegramToken,
      .telegramChatId = settings.telegramChatId,
      .edition = build.edition,
      .game_dir = game_dir,
      .build_dir = build_dir,
      .game_version = game_version,
      .account = *account,
      .loaderVersion = manifest->loaderVersion,
      .mainClass = installed->mainClass,
      .assetIndex = installed->assetIndex,
      .classpath = installed->classpath,
      .jvmArgs = installed->jvmArgs,
      .nativesDir = installed->nativesDir,
  };
  // The arguments are built only after every download succeeded, from the paths the install step
  // reported.
  return start_game(app, target, *java, build_launch_arguments(input, target), build_dir, settings.closeOnLaunch);
}

// The child process is taken by value and moved into the thread, so the process handle lives
// exactly as long as the watcher.
void watch_game(platform::ChildProcess game, platform::AppHandle& app, bool close_on_launch) {
  (void)game.wait();
  (void)app.emit("game-state", "stopped");
  // The wait's result is ignored, so "stopped" is reported however the game ended, and the window
  // comes back only under the same flag that hid it.
  if (close_on_launch && app.has_window("main")) {
    (void)app.show_window("main");
    (void)app.focus_window("main");
  }
}

}  // namespace vexo::launch
