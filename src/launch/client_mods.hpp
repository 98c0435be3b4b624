#pragma once
// The client's own mods: the manifest from the download mirrors and the "mods" folder kept in
// line with it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "net/http_client.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::launch {

struct ModManifestFile {
  std::string name;
  std::string url;
  std::string sha256;  // empty: no digest
  bool required = false;
  bool recommended = false;
};

struct ModManifest {
  std::string version;
  std::string minecraftVersion;
  std::string loaderVersion = "0.20.1";
  std::vector<ModManifestFile> files;
};

// "manifest-1.21.4.json" for 1.21.4, "manifest.json" for every other game version.
std::string manifest_file_name(std::string_view game_version);
// None when a required key is missing or any known key has another JSON type.
std::optional<ModManifest> read_mod_manifest(const json& value);
// A served body as a manifest: strict JSON, no known key twice, then read_mod_manifest.
std::optional<ModManifest> parse_mod_manifest(std::string_view body);
// Non-empty, not "." or "..", without "/", "\" or ":".
bool is_plain_file_name(std::string_view name);
// Whether this launch installs the file at all.
bool is_wanted(const ModManifestFile& file, bool install_recommended);
// "client.jar" -> "client.tmp"; "client" -> "client.tmp".
std::filesystem::path temporary_mod_path(const std::filesystem::path& target);

// Tries every mirror in turn; "Не удалось загрузить манифест клиента: {e}" when none serves it.
Result<ModManifest> fetch_client_manifest(const std::string& game_version, const net::HttpClient& client);

Status update_client_mods(const ModManifest& manifest, const core::LauncherSettings& settings,
                          const std::filesystem::path& mods_dir, const net::HttpClient& client);

}  // namespace vexo::launch
