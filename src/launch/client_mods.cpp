#include "launch/client_mods.hpp"

#include "accounts/mirrors.hpp"
#include "core/http_presets.hpp"
#include "net/download_sink.hpp"
#include "os/file_io.hpp"
#include "util/atomic_file.hpp"
#include "util/digest.hpp"
#include "util/json_strict.hpp"
#include "util/names.hpp"
#include "util/utf8_path.hpp"

namespace vexo::launch {
namespace fs = std::filesystem;
namespace {

// Reads an optional key into `out`: absent keeps the default, another type fails.
template <class T>
bool read_key(const json& object, const char* key, T& out, bool required) {
  auto it = object.find(key);
  if (it == object.end()) return !required;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else {
    if (!it->is_string()) return false;
  }
  out = it->template get<T>();
  return true;
}

// Deletes earlier client jars ("Vexorellium-*" other than `keep`); folders and failures stay.
void remove_old_client_jars(const fs::path& mods_dir, const std::string& keep) {
  std::error_code ec;
  fs::directory_iterator it(mods_dir, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string file = path_to_utf8(it->path().filename());
    if (!file.starts_with("Vexorellium-") || file == keep) continue;
    std::error_code type_ec;
    if (fs::is_directory(it->symlink_status(type_ec))) continue;
    std::error_code remove_ec;
    fs::remove(it->path(), remove_ec);
  }
}

bool is_in_place(const fs::path& target, const std::string& sha256) {
  std::error_code ec;
  if (sha256.empty() || !fs::exists(target, ec)) return false;
  auto digest = file_sha256_hex(target);
  return digest && digest_equals(*digest, sha256);
}

// The Part's two steps through the one writer: the body to the temporary (never a torn one: a
// failed write leaves none), then the temporary over the target, a failed rename ignored (both
// files then stay as they are).
Status put_in_place(const fs::path& target, std::string_view bytes) {
  const fs::path temporary = temporary_mod_path(target);
  if (auto written = write_file(temporary, bytes, {.sync = false, .create_folders = false}); !written) return written;
  // Waits a moment for another handle on the old jar (a virus scanner) on Windows.
  (void)os::replace_file(temporary, target);
  return {};
}

Status install_mod_file(const ModManifestFile& file, const fs::path& target, const net::HttpClient& client) {
  auto bases = accounts::download_mirror_bases();
  const std::string addresses[] = {std::string(bases[0]) + "/" + file.name, file.url,
                                   std::string(bases[2]) + "/" + file.name};
  std::string last_error = "download failed";
  net::HttpSession session(client);
  for (const auto& url : addresses) {
    // Held in memory until its digest is known: a body whose digest does not match is never written.
    net::DownloadSink sink(net::Expect{.digest = file.sha256, .digest_kind = DigestKind::Sha256, .success_only = true});
    auto done = sink.fetch(session, net::HttpRequest{.url = url});
    if (done) return put_in_place(target, sink.body());
    using Kind = net::DownloadFailure::Kind;
    switch (const auto& f = done.error(); f.kind) {
      case Kind::Send:
        last_error = f.text;
        break;
      case Kind::Status:
        last_error = "HTTP " + net::status_text(f.status) + " for " + url;
        break;
      case Kind::Digest:
        last_error = "SHA-256 mismatch for " + url;
        break;
      default:
        break;  // a body that could not be read leaves the last error as it was
    }
  }
  return fail(last_error);
}

}  // namespace

std::string manifest_file_name(std::string_view game_version) {
  return game_version == "1.21.4" ? "manifest-1.21.4.json" : "manifest.json";
}

std::optional<ModManifest> read_mod_manifest(const json& value) {
  if (!value.is_object()) return std::nullopt;
  ModManifest m;
  if (!read_key(value, "version", m.version, true) || !read_key(value, "minecraftVersion", m.minecraftVersion, true) ||
      !read_key(value, "loaderVersion", m.loaderVersion, false))
    return std::nullopt;
  auto files = value.find("files");
  if (files == value.end() || !files->is_array()) return std::nullopt;
  for (const auto& element : *files) {
    if (!element.is_object()) return std::nullopt;
    ModManifestFile f;
    if (!read_key(element, "name", f.name, true) || !read_key(element, "url", f.url, true) ||
        !read_key(element, "sha256", f.sha256, true) || !read_key(element, "required", f.required, false) ||
        !read_key(element, "recommended", f.recommended, false))
      return std::nullopt;
    m.files.push_back(std::move(f));
  }
  return m;
}

std::optional<ModManifest> parse_mod_manifest(std::string_view body) {
  auto parsed = parse_json_strict(body);
  if (!parsed) return std::nullopt;
  // A repeated known key rejects the manifest as it rejects every record (a file's object is
  // at depth 3: manifest, "files", element).
  if (has_duplicate_among(parsed->duplicates, 1, {"version", "minecraftVersion", "loaderVersion", "files"}) ||
      has_duplicate_among(parsed->duplicates, 3, {"name", "url", "sha256", "required", "recommended"}))
    return std::nullopt;
  return read_mod_manifest(parsed->value);
}

bool is_plain_file_name(std::string_view name) {
  return is_plain_name(name);
}

bool is_wanted(const ModManifestFile& file, bool install_recommended) {
  return file.required || (file.recommended && install_recommended);
}

fs::path temporary_mod_path(const fs::path& target) {
  std::string name = path_to_utf8(target.filename());
  auto dot = name.rfind('.');
  name = dot == std::string::npos ? name + ".tmp" : name.substr(0, dot) + ".tmp";
  return target.parent_path() / path_from_utf8(name);
}

Result<ModManifest> fetch_client_manifest(const std::string& game_version, const net::HttpClient& client) {
  const std::string file = manifest_file_name(game_version);
  std::string last_error = "manifest unavailable";
  for (const auto& base : accounts::download_mirror_bases()) {
    auto response = client.with_body_limit(core::kJsonBodyLimit).get(std::string(base) + "/" + file);
    if (!response) continue;
    if (!response->success()) {
      last_error = "HTTP " + net::status_text(response->status);
      continue;
    }
    if (response->body_error) continue;
    if (auto manifest = parse_mod_manifest(response->body)) return *manifest;
  }
  return fail("Не удалось загрузить манифест клиента: " + last_error);
}

Status update_client_mods(const ModManifest& manifest, const core::LauncherSettings& settings,
                          const fs::path& mods_dir, const net::HttpClient& client) {
  for (const auto& file : manifest.files) {
    if (!is_wanted(file, settings.installRecommendedMods)) continue;
    if (!is_plain_file_name(file.name)) continue;
    if (file.name.starts_with("Vexorellium-")) remove_old_client_jars(mods_dir, file.name);
    fs::path target = mods_dir / path_from_utf8(file.name);
    if (is_in_place(target, file.sha256)) continue;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (auto installed = install_mod_file(file, target, client); !installed) return installed;
  }
  return {};
}

}  // namespace vexo::launch
