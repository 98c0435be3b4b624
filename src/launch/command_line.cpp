/*
 * Turns one LaunchArgumentsInput into the Java process's argument list, in a fixed order: heap and
 * G1 collector options; the system properties that pass the settings to the client; the loader's
 * own JVM arguments; "-cp" with the classpath and the main class; then the game's arguments. It
 * only assembles text. It reads no files and no settings of its own, and the caller fills every
 * input field.
 */
#include "launch/command_line.hpp"

#include <algorithm>

#include "util/unicode.hpp"
#include "core/folders.hpp"

namespace vexo::launch {
namespace {

const char* text_of(bool value) { return value ? "true" : "false"; }

// A text setting that counts only when something is left after trimming.
std::optional<std::string> trimmed_value(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string t = vexo::trim_unicode(*value);
  // A whitespace-only token or chat id leaves its property out entirely rather than passing an
  // empty value.
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

// For example 512 becomes 1024, 4096 stays 4096 and 65536 becomes 32768, so -Xmx always stays
// above the fixed -Xms512M.
std::uint32_t clamp_heap_mb(std::uint32_t ram_mb) { return std::clamp<std::uint32_t>(ram_mb, 1024, 32768); }

std::vector<std::string> build_launch_arguments(const LaunchArgumentsInput& in, const platform::GameTarget& target) {
  std::vector<std::string> a;
  a.push_back("-Xmx" + std::to_string(clamp_heap_mb(in.ramMb)) + "M");
  a.insert(a.end(), {"-Xms512M", "-XX:+UseG1GC", "-XX:+UnlockExperimentalVMOptions", "-XX:G1NewSizePercent=20",
                     "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M"});
  a.push_back("-Djava.library.path=" + core::path_text(in.nativesDir));
  a.push_back("-Dvexorellium.edition=" + in.edition);
  a.push_back(std::string("-Dvexorellium.incognito=") + text_of(in.incognito));
  a.push_back(std::string("-Dvexorellium.fpsBoost=") + text_of(in.fpsBoost));
  a.push_back(std::string("-Dvexorellium.tg.enabled=") + text_of(in.telegramEnabled));
  if (auto token = trimmed_value(in.telegramToken)) a.push_back("-Dvexorellium.tg.token=" + *token);
  if (auto chat = trimmed_value(in.telegramChatId)) a.push_back("-Dvexorellium.tg.chat=" + *chat);
  a.insert(a.end(), in.jvmArgs.begin(), in.jvmArgs.end());

  a.push_back("-cp");
  std::string classpath;
  for (std::size_t i = 0; i < in.classpath.size(); ++i) {
    // The separator goes only between entries: with ';', the entries a.jar and b.jar give
    // "a.jar;b.jar". An empty classpath still adds an empty argument after "-cp".
    if (i) classpath += target.classpath_separator;
    classpath += core::path_text(in.classpath[i]);
  }
  a.push_back(classpath);
  a.push_back(in.mainClass);

  // The version name is built as, for example, "fabric-loader-0.20.1-1.21.4". The game folder is
  // the build's own folder, while the assets folder is shared under game_dir.
  a.insert(a.end(), {"--username", in.account.username, "--version",
                     "fabric-loader-" + in.loaderVersion + "-" + in.game_version, "--gameDir",
                     core::path_text(in.build_dir), "--assetsDir", core::path_text(in.game_dir / "assets"), "--assetIndex",
                     in.assetIndex, "--uuid", in.account.uuid, "--accessToken", in.account.access_token,
                     "--userType", in.account.user_type, "--versionType", "Vexorellium"});
  return a;
}

}  // namespace vexo::launch
