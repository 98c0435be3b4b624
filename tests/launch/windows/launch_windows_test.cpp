// A whole launch through the Windows target: the fake Adoptium serves the Windows zip, whose
// bin/javaw.exe is a real program that writes down how it was started.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings.hpp"
#include "fakes/fake_client_mods.hpp"
#include "fakes/fake_game_services.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "launch/commands.hpp"
#include "util/utf8_path.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::Reply;
using fakes::ZipBuilder;
using fakes::ZipMethod;

const std::string kUnreachable = "http://127.0.0.1:1/dl";

// The recorder built beside this test program.
fs::path recorder() {
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return fs::path(self).parent_path() / L"record_args.exe";
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A launch of the build "default-1214" in `game_dir` against fakes, whose javaw.exe is the
// recorder writing to `record`; answers the launch's own answer, and once the game has started,
// waits until it has stopped.
struct FakeLaunch {
  fakes::FakeGameInstall game;
  fakes::FakeHttpServer mirror;
  fakes::FakeClientMods mods{mirror};

  FakeLaunch() {
    mods.publish("3.1.0", {{.name = "Vexorellium-3.1.0.jar", .bytes = "client jar"}});
    game.endpoints.edit([&](core::Endpoints& t) { t.downloadMirrorBases = {mods.base(), kUnreachable, kUnreachable}; });
    const std::string top = std::string(fakes::kRuntimeFolder) + "/";
    game.services.replace(fakes::runtime_archive_path(platform::game_target()),
                          Reply::bytes(ZipBuilder()
                                           .add_folder(top)
                                           .add_folder(top + "bin/")
                                           .add(top + "bin/javaw.exe", bytes_of(recorder()), ZipMethod::Deflate, 0100755)
                                           .add(top + "release", "JAVA_VERSION=\"21.0.5\"\n", ZipMethod::Deflate, 0100644)
                                           .bytes()));
  }

  Status run(const fs::path& game_dir, const fs::path& record) {
    core::LauncherSettings settings = core::default_settings();
    settings.gameDir = path_to_utf8(game_dir);
    settings.nickname = "Steve";
    settings.activeBuildId = "default-1214";
    if (auto saved = core::save_settings(settings); !saved) return saved;
    // The game inherits the launcher's environment: the recorder finds where to write there.
    SetEnvironmentVariableW(L"VEXO_RECORD_TO", record.c_str());
    fakes::RecordingApp& app = *new fakes::RecordingApp;  // watcher threads may outlive the test
    auto launched = launch_minecraft(app);
    if (launched) {
      // The watcher says when the game has ended; however long that takes here.
      auto stopped = [&] {
        for (const auto& e : app.events())
          if (e.name == "game-state" && e.payload == "stopped") return true;
        return false;
      };
      while (!stopped()) std::this_thread::sleep_for(10ms);
    }
    SetEnvironmentVariableW(L"VEXO_RECORD_TO", nullptr);
    if (!launched) return fail(launched.error());
    return {};
  }
};

// A game folder whose own name brings its path to `length` characters.
fs::path folder_of_length(const fs::path& parent, std::size_t length) {
  fs::path folder = parent;
  while (folder.native().size() + 1 < length) {
    const std::size_t room = length - folder.native().size() - 1;
    folder /= std::wstring(std::min<std::size_t>(room, 100), L'g');
  }
  return folder;
}

TEST(WindowsLaunch, TheDownloadedJavawStartsHiddenWithTheWindowsCommandLine) {
  const platform::GameTarget& target = platform::game_target();
  ASSERT_EQ(&target, &platform::windows_x64_target());
  ASSERT_TRUE(fs::is_regular_file(recorder())) << recorder();

  // The home folder's name is Cyrillic, as a Windows user's often is.
  fakes::TempDataHome home;
  const fs::path game_dir = home.home() / path_from_utf8("\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0");
  const fs::path build_dir = game_dir / "builds" / "default-1214";
  const fs::path record = home.home() / "record.txt";
  FakeLaunch launch;
  auto& game = launch.game;
  auto launched = launch.run(game_dir, record);
  ASSERT_TRUE(launched) << launched.error();

  const auto lines = lines_of(record);
  ASSERT_GE(lines.size(), 3u);
  // The working folder is the build's; the console is the child's own, without a window.
  EXPECT_TRUE(fs::equivalent(path_from_utf8(lines[0]), build_dir)) << lines[0];
  EXPECT_EQ(lines[1], "own console, no window");
  const std::vector<std::string> args(lines.begin() + 2, lines.end());

  // The class path: every library, then the game's jar, joined by ";".
  auto cp = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp, args.end());
  ASSERT_NE(cp + 1, args.end());
  std::string classpath;
  for (const auto& lib : game.services.content().library_paths)
    classpath += path_to_utf8(game_dir / "libraries" / path_from_utf8(lib)) + ";";
  classpath += path_to_utf8(game_dir / "versions" / "1.21.4" / "1.21.4.jar");
  EXPECT_EQ(*(cp + 1), classpath);
  // Each entry is a whole Windows path: the ":" after a drive letter is no separator here.
  std::size_t entries = 0;
  std::stringstream parts(*(cp + 1));
  for (std::string part; std::getline(parts, part, ';'); ++entries) {
    EXPECT_TRUE(path_from_utf8(part).is_absolute()) << part;
    EXPECT_EQ(part.find(':'), 1u) << part;
  }
  EXPECT_EQ(entries, game.services.content().library_paths.size() + 1);

  // The natives are the Windows .dll files, in the folder the JVM is told.
  const fs::path natives = game_dir / "natives" / "1.21.4";
  EXPECT_NE(std::find(args.begin(), args.end(), "-Djava.library.path=" + path_to_utf8(natives)), args.end());
  const auto& names = game.services.content().native_names;
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    EXPECT_TRUE(name.ends_with(".dll")) << name;
    EXPECT_TRUE(fs::is_regular_file(natives / path_from_utf8(name))) << name;
  }
  EXPECT_NE(std::find(args.begin(), args.end(), "Steve"), args.end());
  EXPECT_EQ(bytes_of(build_dir / "mods" / "Vexorellium-3.1.0.jar"), "client jar");

  // The longest game folder the target allows keeps every path this launch made below the limit.
  std::size_t longest = 0;
  fs::path deepest;
  for (const auto& e : fs::recursive_directory_iterator(game_dir)) {
    const auto relative = e.path().lexically_relative(game_dir).native();
    if (relative.size() > longest) longest = relative.size(), deepest = relative;
  }
  EXPECT_LT(target.longest_game_folder + 1 + longest, static_cast<std::size_t>(MAX_PATH)) << deepest;
  EXPECT_GE(target.longest_game_folder + 1 + longest, static_cast<std::size_t>(MAX_PATH) - 20)
      << "no tighter than it needs to be: " << longest << " " << deepest;
}

// Far past the longest game folder the game's own files leave room for: the launch fails at once
// naming the path, before any download or any step of its own.
TEST(WindowsLaunch, AGameFolderOf300CharactersIsRefusedAtOnceNamingThePath) {
  fakes::TempDataHome home;
  const fs::path game_dir = folder_of_length(home.home(), 300);
  ASSERT_EQ(game_dir.native().size(), 300u);
  FakeLaunch launch;
  auto launched = launch.run(game_dir, home.home() / "record.txt");
  ASSERT_FALSE(launched);
  EXPECT_TRUE(launched.error().ends_with(": " + path_to_utf8(game_dir))) << launched.error();
  EXPECT_EQ(launch.game.services.server().total_requests(), 0u) << "at once, before any download";
  EXPECT_FALSE(fs::exists(game_dir / "runtime")) << "no step begun";
}

}  // namespace
}  // namespace vexo::launch
