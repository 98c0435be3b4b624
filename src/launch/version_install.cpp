/*
 * Installs one game version with one Fabric loader under the game folder and reports what the Java
 * launch needs. install_game_version runs the steps in a fixed order: the version JSON (read from
 * its cached file or fetched through the Mojang manifest), the client jar, the Fabric profile
 * (cached or fetched), the libraries planned by collect_libraries and downloaded together, their
 * natives unpacked, then the assets. Each fetched description is written to its cache file before
 * it is parsed, so later calls read that file and send no request for it. Any failing step ends
 * the install with that step's error.
 */
#include "launch/version_install.hpp"

#include <cerrno>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "core/read_file.hpp"
#include "launch/assets.hpp"
#include "launch/libraries.hpp"
#include "launch/natives.hpp"
#include "launch/progress.hpp"
#include "net/download.hpp"
#include "os/error_text.hpp"
#include "util/atomic_file.hpp"
#include "util/names.hpp"
#include "util/unicode.hpp"

namespace vexo::launch {
namespace {

// An error while checking counts as absent, which sends the caller down the fetching path.
bool present(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// Errors are dropped; nothing here reports a folder that could not be made.
void create_folder(const std::filesystem::path& p) {
  std::error_code ignored;
  std::filesystem::create_directories(p, ignored);
}

// A cached file is read as it stands: invalid UTF-8 is refused here, unlike a fetched body, which
// store_and_parse repairs before writing.
Result<json> read_cached_json(const std::filesystem::path& path) {
  auto text = core::read_whole_file(path);
  if (!text) return fail(os::os_error_text(os::last_error()));  // the failed call's own error
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return parse_json(*text);
}

// A fetched description is kept as received, before it is parsed: a body that is not JSON stays
// and fails every later installation the same way until it is removed.
Result<json> store_and_parse(const std::filesystem::path& path, const std::string& body) {
  // The repaired text is both what is stored and what is parsed, so the cache file and this answer
  // agree.
  std::string text = to_valid_utf8(body);
  // Written without syncing; a failed write fails the load and nothing is parsed.
  if (auto written = replace_file(path, text, /*sync=*/false); !written) return fail(written.error());
  return parse_json(text);
}

}  // namespace

// The cached file wins over the network. The folder it lives in is made by install_game_version
// before it calls this; this function makes none.
Result<json> load_version_json(const std::filesystem::path& game_folder, const std::string& game_version,
                               const net::HttpClient& client) {
  auto path = game_folder / "versions" / game_version / (game_version + ".json");
  if (present(path)) return read_cached_json(path);

  // The manifest is fetched only on a cache miss, with its body capped at the JSON body limit.
  auto manifest_response = client.with_body_limit(core::kJsonBodyLimit).get(core::endpoints().mojangMeta + "/mc/game/version_manifest_v2.json");
  if (!manifest_response) return fail("Mojang manifest: " + manifest_response.error().text());
  auto manifest = manifest_response->json_body();
  if (!manifest) return fail(manifest.error().text());

  std::optional<std::string> url;
  // The first entry whose id equals the game version decides: if it has no string url, the search
  // still stops and the version counts as not found.
  if (const json* versions = member(*manifest, "versions"); versions && versions->is_array()) {
    for (const auto& entry : *versions) {
      const json* id = member(entry, "id");
      if (!id || !id->is_string() || id->get_ref<const std::string&>() != game_version) continue;
      if (const json* u = member(entry, "url"); u && u->is_string()) url = u->get<std::string>();
      break;
    }
  }
  if (!url) return fail("Версия Minecraft " + game_version + " не найдена в Mojang");

  auto response = client.with_body_limit(core::kJsonBodyLimit).get(*url);
  if (!response) return fail(response.error().text());
  // A body that could not be read fails before anything is written, so no partial description is
  // cached.
  if (response->body_error) return fail(response->body_error->text());
  return store_and_parse(path, response->body);
}

Result<json> load_fabric_profile(const std::filesystem::path& game_folder, const std::string& game_version,
                                 const std::string& loader_version, const net::HttpClient& client) {
  // The loader profile lives in its own "<version>-fabric" folder, made up front so the file can
  // be written there.
  auto folder = game_folder / "versions" / (game_version + "-fabric");
  create_folder(folder);
  auto path = folder / (game_version + "-fabric.json");
  if (present(path)) return read_cached_json(path);

  auto response = client.with_body_limit(core::kJsonBodyLimit).get(core::endpoints().fabricMeta + "/v2/versions/loader/" + game_version + "/" +
                             loader_version + "/profile/json");
  if (!response) return fail("Fabric meta: " + response.error().text());
  // Only 4xx and 5xx count as failures here; any other status goes on to the body, which is cached
  // and parsed.
  if (response->status >= 400 && response->status <= 599)
    return fail("Fabric meta HTTP: " + response->status_error().text());
  if (response->body_error) return fail(response->body_error->text());
  return store_and_parse(path, response->body);
}

std::string main_class_of(const json& fabric_profile) {
  const json* main = member(fabric_profile, "mainClass");
  // A missing or non-string mainClass falls back to kDefaultMainClass.
  return main && main->is_string() ? main->get<std::string>() : kDefaultMainClass;
}

// {"assetIndex":{"id":"17"}} gives "17"; no assetIndex, a non-string id, or an id such as "../x"
// that is not a plain name gives the game version.
std::string asset_index_of(const json& version_json, const std::string& game_version) {
  const json* index = member(version_json, "assetIndex");
  const json* id = index ? member(*index, "id") : nullptr;
  if (!id || !id->is_string()) return game_version;
  const auto& text = id->get_ref<const std::string&>();
  // It names a file in the indexes folder.
  if (!text.empty() && !is_plain_name(text)) return game_version;
  return text;
}

std::vector<std::string> jvm_args_of(const json& fabric_profile) {
  std::vector<std::string> args;
  const json* arguments = member(fabric_profile, "arguments");
  const json* jvm = arguments ? member(*arguments, "jvm") : nullptr;
  if (!jvm || !jvm->is_array()) return args;
  // Entries that are not strings are skipped, so ["-Da=1", 5, "-Db=2"] yields the two texts in
  // order.
  for (const auto& a : *jvm)
    if (a.is_string()) args.push_back(a.get<std::string>());
  return args;
}

Result<InstalledVersion> install_game_version(const std::filesystem::path& game_folder,
                                              const std::string& game_version,
                                              const std::string& loader_version, platform::AppHandle& app,
                                              const net::HttpClient& client, const platform::GameTarget& target) {
  auto version_folder = game_folder / "versions" / game_version;
  // Made first because load_version_json stores a fetched description in this folder.
  create_folder(version_folder);
  emit_launch_progress(app, "Проверка Minecraft " + game_version + "...", 28);

  auto version_json = load_version_json(game_folder, game_version, client);
  if (!version_json) return fail(version_json.error());

  const std::string asset_index = asset_index_of(*version_json, game_version);

  auto client_jar = version_folder / (game_version + ".jar");
  const json* downloads = member(*version_json, "downloads");
  const json* client_download = downloads && downloads->is_object() ? member(*downloads, "client") : nullptr;
  // With no downloads.client object the jar is not fetched at all, yet it is still put last on the
  // classpath; an object without a string url fails the install.
  if (client_download && client_download->is_object()) {
    const json* url = member(*client_download, "url");
    if (!url || !url->is_string()) return fail("No client jar url");
    // sha1 and size are passed only when present with the right JSON types; a negative or
    // fractional size counts as absent.
    std::optional<std::string> sha1;
    if (const json* s = member(*client_download, "sha1"); s && s->is_string()) sha1 = s->get<std::string>();
    std::optional<std::uint64_t> size;
    if (const json* n = member(*client_download, "size"); n && n->is_number_unsigned()) size = n->get<std::uint64_t>();
    if (auto fetched = net::download_file(client, url->get<std::string>(), client_jar, sha1, size); !fetched)
      return fail(fetched.error());
  }

  emit_launch_progress(app, "Проверка Fabric Loader " + loader_version + "...", 36);
  auto profile = load_fabric_profile(game_folder, game_version, loader_version, client);
  if (!profile) return fail(profile.error());

  InstalledVersion installed;
  installed.mainClass = main_class_of(*profile);
  installed.assetIndex = asset_index;
  installed.jvmArgs = jvm_args_of(*profile);
  // Natives go to a per-version folder under "natives", apart from the version folder.
  installed.nativesDir = game_folder / "natives" / game_version;

  auto libraries_dir = game_folder / "libraries";
  create_folder(libraries_dir);
  // Both folders are made before downloading and unpacking, since extract_natives writes nothing
  // when the natives folder is missing.
  create_folder(installed.nativesDir);
  LibraryPlan plan = collect_libraries(*profile, *version_json, libraries_dir, target);
  emit_launch_progress(app, "Проверка библиотек...", 48);
  // download_all answers one outcome per item; the first failure in their order ends the install
  // before any natives are unpacked.
  for (auto& outcome : net::download_all(client, plan.items, 12))
    if (!outcome) return fail(outcome.error());
  extract_natives(plan.items, installed.nativesDir, target);

  // Assets come last; their failure ends the install even though the libraries and natives are
  // already in place.
  if (auto assets = install_assets(*version_json, installed.assetIndex, game_folder, client, app); !assets)
    return fail(assets.error());

  // Library jars keep collect_libraries' order, Fabric's first, and the client jar is appended
  // after them.
  installed.classpath = std::move(plan.classpath);
  installed.classpath.push_back(client_jar);
  return installed;
}

}  // namespace vexo::launch
