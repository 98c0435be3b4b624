// launch_minecraft end to end against fake Mojang, Fabric, Adoptium, Microsoft and mirror
// services, with a Java program that records how it was started.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "fakes/error_text.hpp"
#include "fakes/fake_client_mods.hpp"
#include "fakes/fake_game_services.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/tar_builder.hpp"
#include "fakes/temp_dir.hpp"
#include "launch/commands.hpp"
#include "util/uuid.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeModFile;
using fakes::Reply;

// Requests to this address fail (the last test checks the client's text for it), so mirrors set to
// it never serve a file.
const std::string kUnreachable = "http://127.0.0.1:1/dl";
const platform::GameTarget& kTarget = platform::game_target();
// Name of the Java program for the running platform, used both where the fake runtime is placed
// and in error texts.
const std::string kJava(platform::java_program_name(kTarget));

// Records the working folder and the arguments (NUL-separated) of each call under `calls`;
// while `hold` exists the "game" keeps running.
std::string java_script(const fs::path& calls, const fs::path& hold) {
  // Each run writes pwd and its NUL-terminated arguments to a dot-prefixed file named by the
  // shell's pid, then renames it, so calls() never reads a half-written record. It then polls
  // every 20 ms while hold exists, which keeps the game running.
  return "#!/bin/sh\n"
         "{ pwd; printf '%s\\0' \"$@\"; } > '" + calls.string() + "/.partial-'$$\n"
         "mv '" + calls.string() + "/.partial-'$$ '" + calls.string() + "/call-'$$\n"
         "while [ -e '" + hold.string() + "' ]; do sleep 0.02; done\n";
}

// One recorded start of the game: the folder it ran in and its arguments.
struct JavaCall {
  fs::path working_dir;
  std::vector<std::string> args;
};

class LaunchFlowTest : public ::testing::Test {
 protected:
  // mods_ is built from mirror_, which must stay declared before it so the mirror exists first.
  LaunchFlowTest() : mods_(mirror_) {
    fs::create_directories(calls_);
    // Release 3.1.0 has two required files and one optional recommended file, which the default
    // settings leave out.
    mods_.publish("3.1.0", {{.name = "Vexorellium-3.1.0.jar", .bytes = "client jar"},
                            {.name = "fabric-api.jar", .bytes = "fabric api"},
                            {.name = "extra.jar", .bytes = "extra", .required = false, .recommended = true}});
    game_.endpoints.edit([&](core::Endpoints& t) {
      // Only the first mirror answers; the two unreachable ones follow it.
      t.downloadMirrorBases = {mods_.base(), kUnreachable, kUnreachable};
      // All four sign-in endpoints point at the one fake chain.
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = chain_.base();
    });
    settings_.gameDir = game_dir_.string();
    // The spaces show that the nickname is trimmed: the command line carries "Steve".
    settings_.nickname = " Steve ";
    // Selects builds/default-1214 as the build folder, where the game runs.
    settings_.activeBuildId = "default-1214";
  }

  // launch_minecraft gets only the app, so changed settings reach it only after this save.
  void save() { ASSERT_TRUE(core::save_settings(settings_)); }
  // `startable` false: a program that is found but that the system cannot start.
  void install_java(bool startable = true) {
    // This is the same layout the runtime archive unpacks to, so the launcher finds Java and skips
    // runtime steps 14 and 20.
    fs::path java = game_dir_ / "runtime" / "java-21" / "jdk-21.0.5+11-jre" / "bin" / kJava;
    fs::create_directories(java.parent_path());
    // The unstartable variant names an interpreter that does not exist, so starting it fails with
    // "No such file or directory".
    std::ofstream(java) << (startable ? java_script(calls_, hold_) : "#!/nonexistent/interpreter\n");
    // owner_all grants the owner read, write and execute, which the script needs in order to be
    // run.
    fs::permissions(java, fs::perms::owner_all);
  }

  Result<json> launch() { return launch_minecraft(app_); }

  // Percents of the "launch-progress" events from index from on, in order.
  std::vector<int> percents(std::size_t from = 0) const {
    std::vector<int> out;
    auto events = app_.events();
    for (std::size_t i = from; i < events.size(); ++i)
      if (events[i].name == "launch-progress") out.push_back(events[i].payload["percent"].get<int>());
    return out;
  }
  // The percents and game states after event `from`, as one line: "22 28 ... running stopped".
  std::string sequence(std::size_t from = 0) const {
    std::string out;
    auto events = app_.events();
    for (std::size_t i = from; i < events.size(); ++i) {
      if (!out.empty()) out += ' ';
      // Events of any other kind, such as "settings-changed", appear by name.
      if (events[i].name == "launch-progress") out += std::to_string(events[i].payload["percent"].get<int>());
      else if (events[i].name == "game-state") out += events[i].payload.get<std::string>();
      else out += events[i].name;
    }
    return out;
  }
  // Number of "game-state" events whose payload equals the given state.
  std::size_t count(const std::string& payload) const {
    std::size_t n = 0;
    for (const auto& e : app_.events())
      if (e.name == "game-state" && e.payload == payload) ++n;
    return n;
  }
  // Waits until `n` games have stopped (the watcher threads report it).
  bool stopped(std::size_t n) const {
    // Polls every 10 ms for about 10 s before giving up.
    for (int i = 0; i < 1000 && count("stopped") < n; ++i) std::this_thread::sleep_for(10ms);
    return count("stopped") >= n;
  }
  // The window operations once `n` of them have been made (the watcher makes its own after "stopped").
  std::vector<std::string> window_ops(std::size_t n) const {
    // Same 10 s polling; the returned list may be shorter when time runs out.
    for (int i = 0; i < 1000 && app_.window_ops().size() < n; ++i) std::this_thread::sleep_for(10ms);
    return app_.window_ops();
  }
  // Parses each finished call file: the first line is the working folder, the rest are
  // NUL-terminated arguments. Dot files are partial writes still in progress. The order follows
  // the directory listing, which is unspecified.
  std::vector<JavaCall> calls() const {
    std::vector<JavaCall> out;
    for (const auto& e : fs::directory_iterator(calls_)) {
      if (e.path().filename().string().starts_with(".")) continue;
      std::string text = fakes::read_file(e.path().string());
      JavaCall call;
      auto nl = text.find('\n');
      call.working_dir = text.substr(0, nl);
      std::string cur;
      // Each argument ends with a NUL, so the final one is pushed and cur ends empty.
      for (char c : text.substr(nl + 1)) {
        if (c == '\0') {
          call.args.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      out.push_back(std::move(call));
    }
    return out;
  }
  std::string content_of(const fs::path& p) const { return fakes::read_file(p.string()); }

  // home_ comes first because the paths below are derived from it at construction.
  fakes::TempDataHome home_;
  fs::path game_dir_ = home_.home() / "game";
  fs::path build_dir_ = game_dir_ / "builds" / "default-1214";
  fs::path calls_ = home_.home() / "calls";
  fs::path hold_ = home_.home() / "hold";
  fakes::FakeGameInstall game_;
  fakes::FakeHttpServer mirror_;
  fakes::FakeClientMods mods_;
  fakes::FakeMsChain chain_;
  // Watcher threads may still report after a test has ended, as they may after a command has
  // answered; like the shell's handle, this one lives as long as the process.
  fakes::RecordingApp& app_ = *new fakes::RecordingApp;
  core::LauncherSettings settings_;
};

TEST_F(LaunchFlowTest, OfflineLaunchStartsTheGameWithTheFullCommandLine) {
  settings_.ramMb = 6144;
  settings_.fpsBoost = true;
  settings_.telegramEnabled = true;
  settings_.telegramToken = " 123:tok ";
  save();
  install_java();

  // First launch: the game files are fetched, the assets among them (66).
  auto first = launch();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, json(nullptr));
  ASSERT_TRUE(stopped(1));
  // 22 starts the client update check, 28 to 66 install the game, 78 updates the client mods, 90
  // syncs, 98 starts Java and 100 reports it started. "running" and "stopped" come from the
  // watcher.
  EXPECT_EQ(sequence(), "22 28 36 48 60 66 78 90 98 100 running stopped");
  // With closeOnLaunch on, the main window is hidden before the game runs and shown and focused
  // after it stops, each step preceded by a check that the window exists.
  EXPECT_EQ(window_ops(5), (std::vector<std::string>{"has main", "hide main", "has main", "show main", "focus main"}));

  // Second launch: everything in place.
  std::size_t mark = app_.events().size();
  auto second = launch();
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(stopped(2));
  // The second run skips only 66, because the assets are in place.
  EXPECT_EQ(sequence(mark), "22 28 36 48 60 78 90 98 100 running stopped");
  auto events = app_.events();
  // mark + 5 is the 78 step because 22, 28, 36, 48 and 60 come before it.
  EXPECT_EQ(events[mark].payload, (json{{"step", "Проверка обновлений Vexorellium..."}, {"percent", 22}}));
  EXPECT_EQ(events[mark + 5].payload, (json{{"step", "Обновление Vexorellium v3.1.0..."}, {"percent", 78}}));
  EXPECT_EQ(events[mark + 6].payload, (json{{"step", "Синхронизация гардероба и настроек..."}, {"percent", 90}}));
  EXPECT_EQ(events[mark + 7].payload, (json{{"step", "Запуск Minecraft..."}, {"percent", 98}}));
  EXPECT_EQ(events[mark + 8].payload, (json{{"step", "Игра запущена!"}, {"percent", 100}}));

  auto recorded = calls();
  ASSERT_EQ(recorded.size(), 2u);
  const auto& content = game_.services.content();
  std::string classpath;
  for (const auto& lib : content.library_paths)
    classpath += (game_dir_ / "libraries" / lib).string() + kTarget.classpath_separator;
  classpath += (game_dir_ / "versions" / "1.21.4" / "1.21.4.jar").string();
  // The full command line holds -Xmx from ramMb, the trimmed token and the natives folder as
  // library path. The build folder is gameDir while assets stay shared, and the offline account
  // has access token "0" and user type legacy.
  std::vector<std::string> expected = {
      "-Xmx6144M", "-Xms512M", "-XX:+UseG1GC", "-XX:+UnlockExperimentalVMOptions", "-XX:G1NewSizePercent=20",
      "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M",
      "-Djava.library.path=" + (game_dir_ / "natives" / "1.21.4").string(), "-Dvexorellium.edition=1.21.4",
      "-Dvexorellium.incognito=false", "-Dvexorellium.fpsBoost=true", "-Dvexorellium.tg.enabled=true",
      "-Dvexorellium.tg.token=123:tok", "-DFabricMcEmu= net.minecraft.client.main.Main ", "-cp", classpath,
      "net.fabricmc.loader.impl.launch.knot.KnotClient", "--username", "Steve", "--version",
      "fabric-loader-0.16.10-1.21.4", "--gameDir", build_dir_.string(), "--assetsDir",
      (game_dir_ / "assets").string(), "--assetIndex", content.asset_index_id, "--uuid",
      "c0a391a6-070b-3ca8-8647-24919f87cf40", "--accessToken", "0", "--userType", "legacy", "--versionType",
      "Vexorellium"};
  // Both recorded calls used the same arguments and ran in the build folder; canonical resolves
  // symlinks in the temporary paths.
  for (const auto& call : recorded) {
    EXPECT_EQ(call.args, expected);
    EXPECT_EQ(fs::canonical(call.working_dir), fs::canonical(build_dir_));
  }

  // closeOnLaunch (the default): hidden while running, shown and focused after.
  EXPECT_EQ(window_ops(10), (std::vector<std::string>{"has main", "hide main", "has main", "show main",
                                                         "focus main", "has main", "hide main", "has main",
                                                         "show main", "focus main"}));
  // The second launch found its client mods in place and did not fetch them again.
  EXPECT_EQ(mods_.mirror_hits("Vexorellium-3.1.0.jar"), 1u);
  // Required mods are written into the build's mods folder with the served bytes.
  EXPECT_EQ(content_of(build_dir_ / "mods" / "Vexorellium-3.1.0.jar"), "client jar");
  EXPECT_EQ(content_of(build_dir_ / "mods" / "fabric-api.jar"), "fabric api");
  EXPECT_FALSE(fs::exists(build_dir_ / "mods" / "extra.jar")) << "recommended mods are off by default";
}

// A cosmetics file in the game folder's config is copied to both the game and the build config
// with updated_at rewritten. The telegram file is built from the settings, with the chat id
// trimmed from " 42 " to "42".
TEST_F(LaunchFlowTest, ClientFilesAreWrittenForTheBuild) {
  settings_.fpsBoost = true;
  settings_.telegramToken = "tok";
  settings_.telegramChatId = " 42 ";
  settings_.globalsLogin = "player";
  settings_.globalsToken = "secret";
  save();
  install_java();
  fs::create_directories(game_dir_ / "config");
  std::ofstream(game_dir_ / "config" / "vexorellium-cosmetics.properties")
      << "#Vexorellium cosmetics selection\nwings=3\nbodywear=-1\nhat=7\ncape=-1\nupdated_at=1\n";
  std::ofstream(game_dir_ / "config" / "vexorellium-quorin-cosmetics.properties")
      << "#Vexorellium Quorin Cosmetics\nupdated_at=1\nz_pet=fox\n";

  ASSERT_TRUE(launch());
  ASSERT_TRUE(stopped(1));

  for (const auto& folder : {game_dir_, build_dir_}) {
    std::string cosmetics = content_of(folder / "config" / "vexorellium-cosmetics.properties");
    EXPECT_TRUE(cosmetics.starts_with("#Vexorellium cosmetics selection\nwings=3\nbodywear=-1\nhat=7\ncape=-1\nupdated_at="))
        << folder << ": " << cosmetics;
    EXPECT_EQ(cosmetics.find("updated_at=1\n"), std::string::npos) << "a new time is written";
    EXPECT_NE(content_of(folder / "config" / "vexorellium-quorin-cosmetics.properties").find("z_pet=fox\n"),
              std::string::npos);
    EXPECT_EQ(content_of(folder / "config" / "vexorellium-telegram.properties"),
              "#Vexorellium TelegramHelper\ntoken=tok\nchat_id=42\n");
  }
  // The FPS boost flag file is written to the build's config only, and the root
  // telegram.properties to the game folder only.
  EXPECT_EQ(content_of(build_dir_ / "config" / "vexorellium-fpsboost.txt"), "true\n");
  EXPECT_EQ(content_of(game_dir_ / "telegram.properties"), "#Vexorellium TelegramHelper\ntoken=tok\nchat_id=42\n");
  // The account file is the same in both folders and holds login and token as JSON.
  EXPECT_EQ(content_of(build_dir_ / "Vexorellium" / "globals_auth.json"),
            content_of(game_dir_ / "Vexorellium" / "globals_auth.json"));
  EXPECT_EQ(content_of(build_dir_ / "Vexorellium" / "globals_auth.json"), R"({"login":"player","token":"secret"})");
}

// An unknown build id falls back to the first build, 1.21.11, which runs in the game folder
// itself. No builds/ folder is made for it, and the account file is not copied.
TEST_F(LaunchFlowTest, PrimaryBuildRunsInTheGameFolderWithoutAccountCopy) {
  settings_.activeBuildId = "no-such-build";  // the first build of the list: default-12111
  settings_.globalsLogin = "player";
  settings_.globalsToken = "secret";
  save();
  install_java();
  // Serves version 1.21.11; the endpoints below send the game, loader and runtime requests to it.
  fakes::FakeGameInstall v12111({.game_version = "1.21.11", .version_fixture = "mojang/1.21.11.json"});
  game_.endpoints.edit([&](core::Endpoints& t) {
    t.mojangMeta = t.fabricMeta = t.adoptium = v12111.services.base();
    t.mojangResources = v12111.services.base() + "/resources/";
    t.fabricMaven = v12111.services.base() + "/maven/";
  });
  ASSERT_TRUE(launch());
  ASSERT_TRUE(stopped(1));
  auto recorded = calls();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(fs::canonical(recorded[0].working_dir), fs::canonical(game_dir_));
  // This build's client manifest is the one without a version suffix.
  EXPECT_EQ(mirror_.count("/dl/manifest.json"), 1u);
  // Index 9 holds the edition property, after eight memory and collector options and the library
  // path.
  EXPECT_EQ(recorded[0].args[9], "-Dvexorellium.edition=1.21.11");
  EXPECT_TRUE(fs::exists(game_dir_ / "mods" / "Vexorellium-3.1.0.jar"));
  // The first build of the list names the folders, not the setting.
  EXPECT_TRUE(fs::exists(game_dir_ / "config" / "vexorellium-cosmetics.properties"));
  EXPECT_FALSE(fs::exists(game_dir_ / "builds" / "no-such-build" / "config" / "vexorellium-cosmetics.properties"));
  EXPECT_FALSE(fs::exists(game_dir_ / "builds" / "no-such-build" / "Vexorellium"));
  EXPECT_FALSE(fs::exists(game_dir_ / "builds" / "default-12111"));
}

// A stored Microsoft refresh token is exchanged before the launch: step 10 comes first, then
// "settings-changed", then the usual steps.
TEST_F(LaunchFlowTest, MicrosoftAccountIsRefreshedFirst) {
  settings_.accountType = "microsoft";
  settings_.msUsername = "OldName";
  settings_.msUuid = "old";
  settings_.msAccessToken = "old-token";
  settings_.msRefreshToken = "ms-refresh-1";
  save();
  install_java();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(stopped(1));
  // The page learns of the refreshed account before the launch goes on.
  EXPECT_EQ(sequence(), "10 settings-changed 22 28 36 48 60 66 78 90 98 100 running stopped");
  EXPECT_EQ(app_.events().front().payload["step"], "Проверка лицензии Microsoft...");
  auto recorded = calls();
  ASSERT_EQ(recorded.size(), 1u);
  auto user = std::find(recorded[0].args.begin(), recorded[0].args.end(), "--username");
  ASSERT_NE(user, recorded[0].args.end());
  EXPECT_EQ(*(user + 1), "Steve");
  // The last eight arguments carry the account's uuid and access token, with user type msa.
  EXPECT_EQ(std::vector<std::string>(recorded[0].args.end() - 8, recorded[0].args.end()),
            (std::vector<std::string>{"--uuid", "069a79f4-44e9-4726-a5be-fca90e38aaf5", "--accessToken",
                                      "mc-access-1", "--userType", "msa", "--versionType", "Vexorellium"}));
  // The rotated refresh token is saved.
  EXPECT_EQ(core::load_settings().msRefreshToken, "ms-refresh-2");
}

// No Java is installed. The served runtime archive holds the recording script with mode 0755, and
// steps 14 and 20 come before the usual sequence.
TEST_F(LaunchFlowTest, MissingRuntimeIsDownloadedAndUsed) {
  save();
  std::string script = java_script(calls_, hold_);
  game_.services.replace(fakes::runtime_archive_path(kTarget),
                         Reply::bytes(fakes::TarGzBuilder()
                                          .add_folder("jdk-21.0.5+11-jre/")
                                          .add("jdk-21.0.5+11-jre/bin/" + kJava, script, 0755)
                                          .bytes()));
  auto result = launch();
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(stopped(1));
  EXPECT_EQ(sequence(), "14 20 22 28 36 48 60 66 78 90 98 100 running stopped");
  EXPECT_EQ(calls().size(), 1u);
}

// The first launch blocks inside its client manifest request until release is set. A second call
// made then is refused with the guard's text.
TEST_F(LaunchFlowTest, SecondCallWhilePreparingIsRefused) {
  save();
  install_java();
  std::promise<void> asked, release;
  auto released = release.get_future().share();
  std::string manifest = dump_compact(mods_.manifest("3.1.0", {{.name = "fabric-api.jar", .bytes = "fabric api"}}, "0.16.10"));
  // asked signals that the request has arrived. released is a shared future captured by value so
  // the handler can wait on it.
  mirror_.on("GET", "/dl/manifest-1.21.4.json", [&, released, manifest](const fakes::RecordedRequest&) {
    asked.set_value();
    released.wait();
    return Reply::json(manifest);
  });
  auto first = std::async(std::launch::async, [&] { return launch(); });
  asked.get_future().wait();

  auto refused = launch();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Запуск уже выполняется");

  release.set_value();
  auto answer = first.get();
  ASSERT_TRUE(answer) << answer.error();
  // The handler is replaced before the third launch, because a second asked.set_value would throw.
  mirror_.on("GET", "/dl/manifest-1.21.4.json", Reply::json(manifest));
  auto after = launch();
  ASSERT_TRUE(after) << after.error();
  ASSERT_TRUE(stopped(2));
  EXPECT_EQ(calls().size(), 2u);
}

// The hold file keeps the first game running while a second one starts. Both report running, and
// neither stops until hold is removed.
TEST_F(LaunchFlowTest, SecondGameWhileTheFirstRuns) {
  settings_.closeOnLaunch = false;
  save();
  install_java();
  std::ofstream(hold_) << "";
  ASSERT_TRUE(launch());
  ASSERT_TRUE(launch()) << "the guard covers the preparation only";
  // Polls for up to about 5 s until both call records exist.
  for (int i = 0; i < 500 && calls().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(count("running"), 2u);
  EXPECT_EQ(count("stopped"), 0u);
  fs::remove(hold_);
  ASSERT_TRUE(stopped(2));
  EXPECT_TRUE(app_.window_ops().empty()) << "closeOnLaunch false leaves the window alone";
}

// Changes the process's current folder so the relative "game" resolves to game_dir_. The folder is
// restored before any assertion can end the test early.
TEST_F(LaunchFlowTest, RelativeGameFolderIsTakenFromTheCurrentFolder) {
  fs::path saved = fs::current_path();
  fs::current_path(home_.home());
  settings_.gameDir = "game";
  save();
  install_java();
  auto result = launch();
  fs::current_path(saved);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(stopped(1));
  auto recorded = calls();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(fs::canonical(recorded[0].working_dir), fs::canonical(build_dir_));
  auto dir = std::find(recorded[0].args.begin(), recorded[0].args.end(), "--gameDir");
  ASSERT_NE(dir, recorded[0].args.end());
  // --gameDir is given as an absolute path, so it still holds after the game starts in the build
  // folder.
  EXPECT_EQ(fs::path(*(dir + 1)), fs::absolute(build_dir_)) << "paths on the command line hold in the build folder";
}

// A shell whose window "main" has already been closed.
class WindowlessApp : public fakes::RecordingApp {
 public:
  // Reports every window as missing, so the launch must skip hide, show and focus.
  bool has_window(std::string_view) override { return false; }
};

TEST_F(LaunchFlowTest, ClosedMainWindowIsNeitherHiddenNorShown) {
  save();  // closeOnLaunch is true by default
  install_java();
  WindowlessApp& app = *new WindowlessApp;  // outlives the watcher, as the shell's handle does
  auto result = launch_minecraft(app);
  ASSERT_TRUE(result) << result.error();
  // Waits up to 10 s for the stopped state on this app.
  ASSERT_TRUE(app.wait_for("game-state", "stopped", 10s));
  EXPECT_TRUE(app.window_ops().empty());
  EXPECT_EQ(calls().size(), 1u);
}

// Three failures in a row, each answering its step's text, and each followed by another attempt
// that is not refused.
TEST_F(LaunchFlowTest, FailuresAnswerTheStepTextAndFreeTheGuard) {
  save();
  // An unstartable program fails at 98, after all preparation, and never reports running.
  install_java(false);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto result = launch();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось запустить " + kJava + ": No such file or directory (os error 2)");
  }
  EXPECT_EQ(count("running"), 0u);
  EXPECT_EQ(percents().back(), 98);

  std::size_t mark = app_.events().size();
  // With no mirror answering, the launch fails right after step 22.
  game_.endpoints.edit([&](core::Endpoints& t) { t.downloadMirrorBases = {kUnreachable, kUnreachable, kUnreachable}; });
  auto result = launch();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Не удалось загрузить манифест клиента: manifest unavailable");
  EXPECT_EQ(percents(mark), std::vector<int>{22});

  // A Microsoft account without stored tokens fails at step 10 with a request to sign in.
  settings_.accountType = "microsoft";
  save();
  mark = app_.events().size();
  result = launch();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Войдите в аккаунт Microsoft на экране «Запуск»");
  EXPECT_EQ(percents(mark), std::vector<int>{10});
}

// Both mirror paths for fabric-api.jar answer 500, and the error is that of the last mirror tried.
// The launch fails, but the game files already installed stay in place.
TEST_F(LaunchFlowTest, FailedClientModKeepsTheInstalledGame) {
  save();
  install_java();
  mirror_.on("GET", "/dl/fabric-api.jar", Reply::status_only(500));
  mirror_.on("GET", "/dl/files/fabric-api.jar", Reply::status_only(500));
  auto result = launch();
  ASSERT_FALSE(result);
  // The last address tried is the third mirror, which cannot be reached: the client's own text.
  auto unreachable = core::download_http_client().get(kUnreachable + "/fabric-api.jar");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(fakes::without_elapsed_time(result.error()), fakes::without_elapsed_time(unreachable.error().text()));
  EXPECT_EQ(count("running"), 0u);
  EXPECT_TRUE(fs::exists(game_dir_ / "versions" / "1.21.4" / "1.21.4.jar"));

  // The next launch installs nothing of the game again.
  mirror_.on("GET", "/dl/fabric-api.jar", Reply::bytes("fabric api"));
  // Only /dl/fabric-api.jar was restored above, which is enough for the next launch. Clearing the
  // log lets the count below cover that launch alone.
  game_.services.server().clear_requests();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(stopped(1));
  // No request reaches the game services: everything installed by the failed launch is reused.
  EXPECT_EQ(game_.services.server().total_requests(), 0u);
}

}  // namespace
}  // namespace vexo::launch
