#pragma once
// The Java program's argument list: JVM options, the brand's system properties, the loader's
// JVM arguments, the classpath and main class, then the game's arguments.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launch/launch_account.hpp"
#include "platform/game_target.hpp"

namespace vexo::launch {

struct LaunchArgumentsInput {
  // From the settings.
  std::uint32_t ramMb = 4096;
  bool incognito = false;
  bool fpsBoost = false;
  bool telegramEnabled = false;
  std::optional<std::string> telegramToken;
  std::optional<std::string> telegramChatId;
  // From the active build and the folders.
  std::string edition;
  std::filesystem::path game_dir;
  std::filesystem::path build_dir;
  std::string game_version;
  LaunchAccount account;
  std::string loaderVersion;
  // From the installed version.
  std::string mainClass;
  std::string assetIndex;
  std::vector<std::filesystem::path> classpath;
  std::vector<std::string> jvmArgs;
  std::filesystem::path nativesDir;
};

// The -Xmx value: ramMb held within 1024..32768.
std::uint32_t clamp_heap_mb(std::uint32_t ram_mb);

// The classpath is joined with the target's separator.
std::vector<std::string> build_launch_arguments(const LaunchArgumentsInput& in, const platform::GameTarget& target);

}  // namespace vexo::launch
