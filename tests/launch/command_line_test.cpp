/*
 * Pins the argument list build_launch_arguments gives for a sample launch: JVM flags and
 * vexorellium properties, the loader's JVM arguments, the classpath, the main class and the game
 * arguments, in that order. The other tests vary one input of sample() and check its part: heap
 * bounds, the Telegram properties, the vanilla edition, an account with an empty id, and a path
 * that is not valid text.
 */
#include <gtest/gtest.h>

#include "launch/command_line.hpp"
#include "util/uuid.hpp"

namespace vexo::launch {
namespace {

// The two targets differ only in the classpath separator they produce.
const platform::GameTarget& windows = platform::windows_x64_target();
const platform::GameTarget& linux_x64 = platform::linux_x64_target();

// The assets folder is joined to the game folder by the system's own separator.
#ifdef _WIN32
constexpr const char* kAssetsDir = "/games/vexo\\assets";
#else
constexpr const char* kAssetsDir = "/games/vexo/assets";
#endif

// The loader JVM arguments carry spaces and a ${...} text that must pass through unchanged;
// Telegram settings are left unset, so only the enabled flag appears.
LaunchArgumentsInput sample() {
  LaunchArgumentsInput in;
  in.ramMb = 4096;
  in.edition = "1.21.11";
  in.game_dir = "/games/vexo";
  in.build_dir = "/games/vexo/builds/custom-1";
  in.game_version = "1.21.11";
  in.account = offline_launch_account("Steve");
  in.loaderVersion = "0.16.10";
  in.mainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  in.assetIndex = "19";
  in.classpath = {"/games/vexo/libraries/a.jar", "/games/vexo/libraries/b.jar", "/games/vexo/versions/1.21.11/1.21.11.jar"};
  in.jvmArgs = {"-DFabricMcEmu= net.minecraft.client.main.Main ", "-Dx=${placeholder}"};
  in.nativesDir = "/games/vexo/natives/1.21.11";
  return in;
}

// Token and chat id are trimmed of spaces, tabs and newlines; --gameDir gets the build folder
// while the assets folder comes from the game folder, and --version joins loader and game versions
// as fabric-loader-0.16.10-1.21.11.
TEST(CommandLine, FullListInOrder) {
  auto in = sample();
  in.incognito = true;
  in.telegramEnabled = true;
  in.telegramToken = "  123:abc ";
  in.telegramChatId = "\t42\n";
  auto expected_for = [](const std::string& classpath) -> std::vector<std::string> {
    return {
      "-Xmx4096M", "-Xms512M", "-XX:+UseG1GC", "-XX:+UnlockExperimentalVMOptions", "-XX:G1NewSizePercent=20",
      "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M",
      "-Djava.library.path=/games/vexo/natives/1.21.11", "-Dvexorellium.edition=1.21.11",
      "-Dvexorellium.incognito=true", "-Dvexorellium.fpsBoost=false", "-Dvexorellium.tg.enabled=true",
      "-Dvexorellium.tg.token=123:abc", "-Dvexorellium.tg.chat=42",
      "-DFabricMcEmu= net.minecraft.client.main.Main ", "-Dx=${placeholder}", "-cp", classpath,
      "net.fabricmc.loader.impl.launch.knot.KnotClient", "--username", "Steve", "--version",
      "fabric-loader-0.16.10-1.21.11", "--gameDir", "/games/vexo/builds/custom-1", "--assetsDir",
      kAssetsDir, "--assetIndex", "19", "--uuid", "c0a391a6-070b-3ca8-8647-24919f87cf40",
      "--accessToken", "0", "--userType", "legacy", "--versionType", "Vexorellium"};
  };
  // The target decides the classpath separator and nothing else.
  EXPECT_EQ(build_launch_arguments(in, windows),
            expected_for("/games/vexo/libraries/a.jar;/games/vexo/libraries/b.jar;/games/vexo/versions/1.21.11/1.21.11.jar"));
  EXPECT_EQ(build_launch_arguments(in, linux_x64),
            expected_for("/games/vexo/libraries/a.jar:/games/vexo/libraries/b.jar:/games/vexo/versions/1.21.11/1.21.11.jar"));
}

// The heap is clamped to 1024..32768 MB: 0 and 512 rise to 1024, while 65536 and the largest
// 32-bit value fall to 32768.
TEST(CommandLine, HeapIsHeldWithinBounds) {
  struct Case {
    std::uint32_t ram;
    const char* xmx;
  } cases[] = {{4096, "-Xmx4096M"}, {512, "-Xmx1024M"}, {0, "-Xmx1024M"}, {65536, "-Xmx32768M"},
               {32768, "-Xmx32768M"}, {1024, "-Xmx1024M"}, {4294967295u, "-Xmx32768M"}};
  for (const auto& c : cases) {
    auto in = sample();
    in.ramMb = c.ram;
    EXPECT_EQ(build_launch_arguments(in, windows).front(), c.xmx) << c.ram;
  }
}

// The Telegram properties sit between element 13 and the loader's JVM arguments.
std::vector<std::string> telegram_part(const LaunchArgumentsInput& in) {
  auto args = build_launch_arguments(in, windows);
  auto first = std::find(args.begin(), args.end(), "-Dvexorellium.fpsBoost=false");
  // With no loader JVM arguments the slice ends at -cp instead; otherwise it relies on the first
  // of them not appearing earlier.
  auto last = std::find(args.begin(), args.end(), in.jvmArgs.empty() ? std::string("-cp") : in.jvmArgs.front());
  return {first + 1, last};
}

// The enabled flag is always written; token and chat are written independently of it and of each
// other, only when non-empty after trimming, so a missing value and a blank one give the same
// result.
TEST(CommandLine, TelegramPropertiesAreIndependent) {
  struct Case {
    bool enabled;
    std::optional<std::string> token, chat;
    std::vector<std::string> expected;
  } cases[] = {
      {false, "tok", std::nullopt, {"-Dvexorellium.tg.enabled=false", "-Dvexorellium.tg.token=tok"}},
      {false, "   ", "7", {"-Dvexorellium.tg.enabled=false", "-Dvexorellium.tg.chat=7"}},
      {true, std::nullopt, std::nullopt, {"-Dvexorellium.tg.enabled=true"}},
      {true, "", "", {"-Dvexorellium.tg.enabled=true"}},
      // U+3000 ideographic space and U+00A0 count as white space.
      {false, "\u3000t\u00a0", " c ", {"-Dvexorellium.tg.enabled=false", "-Dvexorellium.tg.token=t", "-Dvexorellium.tg.chat=c"}},
  };
  for (const auto& c : cases) {
    auto in = sample();
    in.telegramEnabled = c.enabled;
    in.telegramToken = c.token;
    in.telegramChatId = c.chat;
    EXPECT_EQ(telegram_part(in), c.expected) << c.token.value_or("<null>");
  }
}

TEST(CommandLine, EmptyJvmArgsPutNothingBeforeClasspath) {
  auto in = sample();
  in.jvmArgs.clear();
  auto args = build_launch_arguments(in, windows);
  auto cp = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp, args.end());
  // With sample's Telegram settings the enabled flag is the last property, so it now sits right
  // before -cp.
  EXPECT_EQ(*(cp - 1), "-Dvexorellium.tg.enabled=false");
}

TEST(CommandLine, VanillaEditionKeepsTheLoader) {
  auto in = sample();
  in.edition = "vanilla";
  auto args = build_launch_arguments(in, windows);
  // Index 9 is the edition property; vanilla changes only its value, and the loader version string
  // and the loader's main class remain.
  EXPECT_EQ(args[9], "-Dvexorellium.edition=vanilla");
  EXPECT_NE(std::find(args.begin(), args.end(), "fabric-loader-0.16.10-1.21.11"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), in.mainClass), args.end());
}

TEST(CommandLine, MicrosoftAccountWithEmptyUuidKeepsTheArgument) {
  auto in = sample();
  in.account = {.username = "Alex", .uuid = "", .access_token = "mc-token", .user_type = "msa"};
  auto args = build_launch_arguments(in, windows);
  // The last ten elements are checked so the empty uuid is seen to keep its own slot after --uuid
  // rather than being dropped.
  std::vector<std::string> tail(args.end() - 10, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--assetIndex", "19", "--uuid", "", "--accessToken", "mc-token",
                                            "--userType", "msa", "--versionType", "Vexorellium"}));
}

// A path with no UTF-8 form is converted with the replacement character, and the bytes around it
// are kept.
TEST(CommandLine, PathsWithoutTextFormGetTheReplacementCharacter) {
  auto in = sample();
#ifdef _WIN32
  in.build_dir = std::filesystem::path(L"/g/b\xD800x");  // a lone surrogate has no UTF-8 form
#else
  in.build_dir = std::filesystem::path("/g/b\xff" "x");  // nor has a byte that is no UTF-8
#endif
  auto args = build_launch_arguments(in, windows);
  auto dir = std::find(args.begin(), args.end(), "--gameDir");
  ASSERT_NE(dir, args.end());
  EXPECT_EQ(*(dir + 1), "/g/b\xEF\xBF\xBD" "x");
}

}  // namespace
}  // namespace vexo::launch
