// launch_minecraft starts a real Java virtual machine: the fake Adoptium serves a Linux runtime
// whose bin/java runs the system's Java, and the fake Fabric loader jar holds an entry class,
// compiled here with javac, that reports what the game would see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/settings.hpp"
#include "fakes/fake_client_mods.hpp"
#include "fakes/fake_game_services.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/tar_builder.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/zip_builder.hpp"
#include "launch/commands.hpp"
#include "platform/process.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The entry class of the fake loader: it writes what it was given into its working folder.
constexpr const char* kProbeSource = R"(package net.fabricmc.loader.impl.launch.knot;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.TreeMap;

public class KnotClient {
  public static void main(String[] args) throws Exception {
    List<String> out = new ArrayList<>();
    for (String a : args) out.add("arg:" + a);
    String natives = System.getProperty("java.library.path");
    out.add("library.path:" + natives);
    out.add("user.dir:" + System.getProperty("user.dir"));
    TreeMap<String, String> props = new TreeMap<>();
    for (String key : System.getProperties().stringPropertyNames())
      if (key.startsWith("vexorellium.")) props.put(key, System.getProperty(key));
    for (var e : props.entrySet()) out.add("prop:" + e.getKey() + "=" + e.getValue());
    out.add("classpath.entries:" + System.getProperty("java.class.path").split(File.pathSeparator).length);
    String helper;
    try {
      helper = (String) Class.forName("vexo.probe.Helper").getMethod("name").invoke(null);
    } catch (ClassNotFoundException e) {
      helper = "missing";
    }
    out.add("helper:" + helper);
    String[] files = new File(natives).list();
    Arrays.sort(files);
    for (String f : files) out.add("native:" + f);
    Files.write(Paths.get("probe.txt"), out);
  }
}
)";

// A class of a second library jar, to show that the classpath holds more than one jar.
constexpr const char* kHelperSource = R"(package vexo.probe;

public class Helper {
  public static String name() { return "loaded from the second jar"; }
}
)";

// Tries each ':'-separated PATH folder in order and returns the first candidate this process may
// execute. An unset PATH is read as empty, so nothing is found and the callers' ASSERTs stop the
// test with the package hint.
std::optional<fs::path> on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    fs::path candidate = fs::path(folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Splits on '\n' with getline, so the final newline that Files.write puts after the last line adds
// no empty entry, and the probe's file compares directly against the expected list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LaunchJvmTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so mirror_ exists before mods_ is handed it. game_
  // serves Linux x64 content whatever the host is, and mods_ publishes release 3.1.0 holding the
  // single client jar.
  LaunchJvmTest() : game_(fakes::GameContentOptions{.target = &platform::linux_x64_target()}), mods_(mirror_) {
    mods_.publish("3.1.0", {{.name = "Vexorellium-3.1.0.jar", .bytes = "client jar"}});
    game_.endpoints.edit([&](core::Endpoints& t) {
      // The mod mirror is listed first; the other two bases point at port 1 on loopback, where
      // nothing answers.
      t.downloadMirrorBases = {mods_.base(), "http://127.0.0.1:1/dl", "http://127.0.0.1:1/dl"};
    });
  }

  // Compiles the two classes and serves them as the loader's and the intermediary's jars.
  void serve_probe_jars() {
    // javac writes classes into package folders under classes, so the paths below match the entry
    // names the zips need.
    fs::path src = work_.path() / "src", classes = work_.path() / "classes";
    fs::create_directories(src);
    std::ofstream(src / "KnotClient.java") << kProbeSource;
    std::ofstream(src / "Helper.java") << kHelperSource;
    auto javac = on_path("javac");
    // ASSERT in a void helper only returns from it; the test wraps each call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(javac) << "javac is needed (openjdk-17-jdk-headless)";
    auto compile = platform::start_process(
        {.program = *javac,
         .arguments = {"-d", classes.string(), (src / "KnotClient.java").string(), (src / "Helper.java").string()},
         .working_dir = work_.path()});
    ASSERT_TRUE(compile) << compile.error();
    // value_or(-1) makes a failed wait count as a non-zero exit.
    ASSERT_EQ(compile->wait().value_or(-1), 0);
    const std::string probe = "net/fabricmc/loader/impl/launch/knot/KnotClient.class";
    const std::string helper = "vexo/probe/Helper.class";
    // The loader jar holds only KnotClient and the intermediary jar only Helper, so the probe
    // prints the helper's name only if both jars are on the class path.
    game_.services.replace(
        "/maven/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
        fakes::Reply::bytes(fakes::ZipBuilder().add(probe, fakes::read_file((classes / probe).string())).bytes()));
    game_.services.replace(
        "/maven/net/fabricmc/intermediary/1.21.4/intermediary-1.21.4.jar",
        fakes::Reply::bytes(fakes::ZipBuilder().add(helper, fakes::read_file((classes / helper).string())).bytes()));
  }

  // A Temurin-shaped runtime whose bin/java is the system's Java.
  void serve_runtime() {
    // bin/java is a shell script that execs the system java with every argument unchanged; the
    // path is single-quoted and the entry gets mode 0755 so the launcher can run it.
    auto java = on_path("java");
    ASSERT_TRUE(java) << "java is needed (openjdk-17-jdk-headless)";
    const std::string top = std::string(fakes::kRuntimeFolder) + "/";
    // The release file claims JAVA_VERSION 21.0.5, although bin/java runs whichever Java is on
    // PATH.
    game_.services.replace(fakes::runtime_archive_path(platform::linux_x64_target()),
                           fakes::Reply::bytes(fakes::TarGzBuilder()
                                                   .add_folder(top)
                                                   .add_folder(top + "bin/")
                                                   .add(top + "bin/java", "#!/bin/sh\nexec '" + java->string() + "' \"$@\"\n", 0755)
                                                   .add(top + "release", "JAVA_VERSION=\"21.0.5\"\n")
                                                   .bytes()));
  }

  // Temporary data home; the game folder and the saved settings live under it.
  fakes::TempDataHome home_;
  // Scratch folder for the Java sources and compiled classes only.
  fakes::TempDir work_;
  fakes::FakeGameInstall game_;
  fakes::FakeHttpServer mirror_;
  fakes::FakeClientMods mods_;
  fakes::RecordingApp& app_ = *new fakes::RecordingApp;  // outlives the watcher, as the shell's handle does
};

TEST_F(LaunchJvmTest, ARealJavaVirtualMachineStartsTheGame) {
  // Both helpers must run before saving settings and launching, since the launch downloads the
  // jars and runtime they replace.
  ASSERT_NO_FATAL_FAILURE(serve_probe_jars());
  ASSERT_NO_FATAL_FAILURE(serve_runtime());
  fs::path game_dir = home_.home() / "game";
  fs::path build_dir = game_dir / "builds" / "default-1214";
  core::LauncherSettings settings;
  settings.gameDir = game_dir.string();
  settings.nickname = "Steve";
  settings.activeBuildId = "default-1214";
  settings.fpsBoost = true;
  settings.telegramEnabled = true;
  settings.telegramToken = "123:tok";
  // Spaces around the chat id are trimmed by the launch: the expected property below is
  // vexorellium.tg.chat=42.
  settings.telegramChatId = " 42 ";
  ASSERT_TRUE(core::save_settings(settings));

  // launch_minecraft returns once the game has started; the stop is reported later through app_
  // events, waited for up to 60 seconds.
  auto result = launch_minecraft(app_);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(app_.wait_for("game-state", "stopped", 60s));
  std::vector<std::string> states;
  for (const auto& e : app_.events())
    if (e.name == "game-state") states.push_back(e.payload.get<std::string>());
  // Exactly two game-state events, running then stopped, with nothing repeated.
  EXPECT_EQ(states, (std::vector<std::string>{"running", "stopped"}));

  const auto& content = game_.services.content();
  std::vector<std::string> expected;
  // The game arguments in the exact order the probe prints them, each prefixed "arg:".
  for (const std::string& a : std::vector<std::string>{
           "--username", "Steve", "--version", "fabric-loader-0.16.10-1.21.4", "--gameDir", build_dir.string(),
           "--assetsDir", (game_dir / "assets").string(), "--assetIndex", content.asset_index_id, "--uuid",
           "c0a391a6-070b-3ca8-8647-24919f87cf40", "--accessToken", "0", "--userType", "legacy", "--versionType",
           "Vexorellium"})
    expected.push_back("arg:" + a);
  // Natives are unpacked per game version under the game folder, not inside the build folder.
  expected.push_back("library.path:" + (game_dir / "natives" / "1.21.4").string());
  // The JVM's working folder is the build folder, which is also where probe.txt is written.
  expected.push_back("user.dir:" + build_dir.string());
  // Listed alphabetically because the probe collects them in a TreeMap; incognito=false appears
  // although these settings never set it.
  for (const char* p : {"vexorellium.edition=1.21.4", "vexorellium.fpsBoost=true", "vexorellium.incognito=false",
                        "vexorellium.tg.chat=42", "vexorellium.tg.enabled=true", "vexorellium.tg.token=123:tok"})
    expected.push_back(std::string("prop:") + p);
  // Every library jar and the client jar, each its own entry.
  expected.push_back("classpath.entries:" + std::to_string(content.library_paths.size() + 1));
  expected.push_back("helper:loaded from the second jar");
  std::vector<std::string> natives = content.native_names;
  std::sort(natives.begin(), natives.end());
  // The fake content has nine natives; the probe lists the java.library.path folder sorted, so
  // both sides are sorted.
  ASSERT_EQ(natives.size(), 9u);
  for (const auto& n : natives) expected.push_back("native:" + n);

  EXPECT_EQ(lines_of(fakes::read_file((build_dir / "probe.txt").string())), expected);
  // The runtime archive is unpacked under runtime/java-21 with its own top folder kept.
  EXPECT_TRUE(fs::is_regular_file(game_dir / "runtime" / "java-21" / fakes::kRuntimeFolder / "bin" / "java"));
}

}  // namespace
}  // namespace vexo::launch
