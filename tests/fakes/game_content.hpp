#pragma once
// The files of a small but complete game installation as Mojang, Fabric and Adoptium serve them,
// made from the real version JSON and Fabric profile in shared/fixtures with every address moved
// to one base and every body generated (digests and sizes to match). Served by FakeGameServices
// in tests and written to disk for nginx by the benchmark.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/game_target.hpp"
#include "util/json.hpp"

namespace vexo::fakes {

struct GameContentOptions {
  std::string game_version = "1.21.4";
  std::string loader_version = "0.16.10";
  std::string version_fixture = "mojang/1.21.4.json";
  std::string profile_fixture = "fabric/fabric-loader-0.16.10-1.21.4.profile.json";
  std::size_t asset_count = 24;
  std::size_t asset_bytes = 48;       // mean size of an asset object
  std::size_t library_bytes = 200;    // each plain library jar
  std::size_t client_jar_bytes = 4096;
  // The system whose natives jars and expectations are made; both runtimes are always served.
  const platform::GameTarget* target = &platform::game_target();
};

// The fixed paths on the base (the endpoint layout of EndpointsOverride::all_to).
inline constexpr const char* kManifestPath = "/mc/game/version_manifest_v2.json";
inline constexpr const char* kRuntimeFolder = "jdk-21.0.5+11-jre";
// Where the Adoptium API of a target redirects: a Windows zip or a Linux tar.gz.
std::string runtime_archive_path(const platform::GameTarget& target);

struct GameContent {
  std::string base;
  GameContentOptions options;
  std::map<std::string, std::string> files;  // server path -> body
  json manifest, version_json, fabric_profile, asset_index;
  std::string version_json_path, client_jar_path, asset_index_path, profile_path;
  std::string asset_index_id;
  // What an installation for the options' target ends with, for checks.
  std::vector<std::string> library_paths;  // relative to "libraries", classpath order
  std::vector<std::string> native_names;   // extracted into the natives folder
  std::vector<std::string> asset_hashes;   // each object once
};

GameContent make_game_content(const std::string& base, const GameContentOptions& options = {});

// A Temurin-like runtime archive in the target's form: one top folder with the Java programs
// under bin (0755), lib/modules and a release file; the Linux one also holds the symbolic links
// of a real Temurin archive (legal/java.desktop/* -> ../java.base/*).
std::string runtime_archive(const platform::GameTarget& target);

// A natives jar of the usual shape: META-INF files (one of them a native file that must be
// skipped) and {os}/x64/org/lwjgl/{file_name}.
std::string natives_jar(const std::string& file_name, const platform::GameTarget& target);

// Deterministic bytes that do not compress.
std::string generated_bytes(const std::string& seed, std::size_t size);

}  // namespace vexo::fakes
