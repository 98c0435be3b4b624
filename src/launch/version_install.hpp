#pragma once
// Makes sure that one game version with one Fabric loader version is installed under the game
// folder (version JSON, client jar, loader profile, libraries, natives, assets) and answers what
// the Java command line needs. A second call with everything in place sends no request.
#include <filesystem>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "platform/app_handle.hpp"
#include "platform/game_target.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::launch {

inline constexpr const char* kDefaultMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";

struct InstalledVersion {
  std::string mainClass;
  std::string assetIndex;
  std::vector<std::filesystem::path> classpath;  // library jars in order, the client jar last
  std::vector<std::string> jvmArgs;
  std::filesystem::path nativesDir;
};

Result<InstalledVersion> install_game_version(const std::filesystem::path& game_folder,
                                              const std::string& game_version,
                                              const std::string& loader_version, platform::AppHandle& app,
                                              const net::HttpClient& client, const platform::GameTarget& target);

// The steps, for tests and for callers that need one of them alone.
Result<json> load_version_json(const std::filesystem::path& game_folder, const std::string& game_version,
                               const net::HttpClient& client);
Result<json> load_fabric_profile(const std::filesystem::path& game_folder, const std::string& game_version,
                                 const std::string& loader_version, const net::HttpClient& client);
// The profile's "mainClass" text, else the Knot client.
std::string main_class_of(const json& fabric_profile);
// The version JSON's "assetIndex" -> "id" when it can name a file, else the game version.
std::string asset_index_of(const json& version_json, const std::string& game_version);
// The texts of the profile's "arguments" -> "jvm", in order.
std::vector<std::string> jvm_args_of(const json& fabric_profile);

}  // namespace vexo::launch
