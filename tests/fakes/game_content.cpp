/*
 * Builds, from two JSON fixtures, the bytes of a small game installation and the server path of
 * each in GameContent::files. It covers the library jars, asset objects and index, client jar,
 * version JSON, manifest, Fabric profile and a runtime archive per platform. The JSON is rewritten
 * so each url points at base and each sha1 and size matches the generated bytes. Order matters:
 * the asset index and client jar go into the version JSON before it is dumped and hashed for the
 * manifest.
 */
#include "fakes/game_content.hpp"

#include <cstdio>
#include <cstring>
#include <set>

#include "fakes/fake_http_server.hpp"
#include "fakes/tar_builder.hpp"
#include "fakes/zip_builder.hpp"
#include "util/digest.hpp"

namespace vexo::fakes {
namespace {

// The simple shapes of the real version JSONs: one "allow" rule for one system, or none.
bool native_for(const std::string& name, const platform::GameTarget& target) {
  // A native is a library whose name contains ":" plus the target's classifier and none of the
  // target's foreign-architecture marks.
  if (name.find(":" + std::string(target.natives_classifier)) == std::string::npos) return false;
  for (auto mark : target.foreign_arch_marks)
    if (name.find(mark) != std::string::npos) return false;
  return true;
}

// No rules means the library is allowed everywhere; otherwise it needs an allow rule naming this
// target's os, and disallow rules are never read.
bool allowed_on(const json& library, const platform::GameTarget& target) {
  if (!library.contains("rules")) return true;
  for (const auto& rule : library["rules"])
    if (rule.value("action", "") == "allow" && rule.contains("os") && rule["os"].value("name", "") == target.os_name)
      return true;
  return false;
}

// Compares addresses, so only the object returned by windows_x64_target() counts as Windows, not a
// copy of it.
bool is_windows(const platform::GameTarget& target) { return &target == &platform::windows_x64_target(); }

}  // namespace

// The same seed and size always give the same bytes. The seed is mixed into a 64-bit state, each
// full 8-byte block is the next xorshift state, and the leftover bytes are seed.size()+i. For size
// 10, bytes 8 and 9 are seed.size()+8 and seed.size()+9.
std::string generated_bytes(const std::string& seed, std::size_t size) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (unsigned char c : seed) state = (state ^ c) * 0x100000001B3ull;
  std::string out(size, '\0');
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(out.data() + i, &state, 8);
  }
  for (; i < size; ++i) out[i] = static_cast<char>(seed.size() + i);
  return out;
}

std::string runtime_archive_path(const platform::GameTarget& target) {
  return is_windows(target) ? "/adoptium/OpenJDK21U-jre_x64_windows_hotspot.zip"
                            : "/adoptium/OpenJDK21U-jre_x64_linux_hotspot.tar.gz";
}

std::string runtime_archive(const platform::GameTarget& target) {
  std::string top = std::string(kRuntimeFolder) + "/";
  // Any target that is not the Windows object gets the Linux tar.gz layout; both archives hold
  // everything under a single top folder, kRuntimeFolder.
  if (!is_windows(target))
    return TarGzBuilder()
        .add_folder(top)
        .add_folder(top + "bin/")
        .add(top + "bin/java", "#!/bin/sh\necho java\n", 0755)
        .add(top + "lib/modules", generated_bytes("modules", 4096))
        .add(top + "legal/java.base/LICENSE", "GPLv2 with the Classpath Exception\n")
        .add_symlink(top + "legal/java.desktop/LICENSE", "../java.base/LICENSE")
        .add(top + "release", "JAVA_VERSION=\"21.0.5\"\n")
        .bytes();
  return ZipBuilder()
      .add_folder(top)
      .add_folder(top + "bin/")
      .add(top + "bin/javaw.exe", "MZ javaw", ZipMethod::Deflate, 0100755)
      .add(top + "bin/java.exe", "MZ java", ZipMethod::Deflate, 0100755)
      .add(top + "lib/modules", generated_bytes("modules", 4096), ZipMethod::Stored, 0100644)
      .add(top + "release", "JAVA_VERSION=\"21.0.5\"\n", ZipMethod::Deflate, 0100644)
      .bytes();
}

std::string natives_jar(const std::string& file_name, const platform::GameTarget& target) {
  std::string folder = std::string(target.os_name) + "/x64/org/lwjgl/";
  return ZipBuilder()
      .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
      .add("META-INF/versions/9/" + file_name, "not for the game")
      .add(folder + file_name, "native " + file_name)
      .add(folder + file_name + ".sha1", "digest")
      .bytes();
}

GameContent make_game_content(const std::string& base, const GameContentOptions& options) {
  GameContent c;
  c.base = base;
  c.options = options;
  const std::string& v = options.game_version;

  auto version = json::parse(read_file(fixture_path(options.version_fixture)));
  auto profile = json::parse(read_file(fixture_path(options.profile_fixture)));

  // Fabric libraries first: they win over the game's of the same group and artifact.
  std::set<std::string> keys;
  for (auto& library : profile["libraries"]) {
    std::string name = library["name"];
    // group:artifact:version -> group/path/artifact/version/artifact-version.jar
    auto first = name.find(':'), second = name.find(':', first + 1);
    std::string group = name.substr(0, first), artifact = name.substr(first + 1, second - first - 1);
    std::string ver = name.substr(second + 1);
    std::string group_path = group;
    for (auto& ch : group_path)
      if (ch == '.') ch = '/';
    // Example: "net.fabricmc:fabric-loader:0.16.9" becomes
    // net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar.
    std::string rel = group_path + "/" + artifact + "/" + ver + "/" + artifact + "-" + ver + ".jar";
    std::string body = generated_bytes(rel, options.library_bytes);
    c.files["/maven/" + rel] = body;
    // The entry is cut down to name, url, size and a sha1 of the new bytes, which is added only if
    // the fixture entry had one.
    json trimmed = json::object();
    trimmed["name"] = name;
    trimmed["url"] = base + "/maven/";
    if (library.contains("sha1")) trimmed["sha1"] = sha1_hex(body);
    trimmed["size"] = body.size();
    library = trimmed;
    keys.insert(group + ":" + artifact);
    c.library_paths.push_back(rel);
  }

  for (auto& library : version["libraries"]) {
    std::string name = library.value("name", "");
    auto& artifact = library["downloads"]["artifact"];
    std::string rel = artifact["path"];
    const platform::GameTarget& target = *options.target;
    bool native = native_for(name, target);
    std::string body;
    if (native) {
      std::string artifact_name = name.substr(name.find(':') + 1);
      artifact_name = artifact_name.substr(0, artifact_name.find(':'));
      // The file name comes from the artifact part of the name, so artifact lwjgl gives lwjgl.dll
      // on Windows and liblwjgl.so elsewhere.
      std::string file = is_windows(target) ? artifact_name + ".dll" : "lib" + artifact_name + ".so";
      body = natives_jar(file, target);
      if (allowed_on(library, target)) c.native_names.push_back(file);
    } else {
      body = generated_bytes(rel, options.library_bytes);
    }
    c.files["/libraries/" + rel] = body;
    // Every library's url, sha1 and size are rewritten, even for one not allowed on the target, so
    // the served JSON always matches the served bytes.
    artifact["url"] = base + "/libraries/" + rel;
    artifact["sha1"] = sha1_hex(body);
    artifact["size"] = body.size();
    if (allowed_on(library, target)) {
      // The key is group:artifact, plus "-classifier" when there is a fourth part. So
      // "org.lwjgl:lwjgl:3.3.3:natives-linux" gives "org.lwjgl:lwjgl-natives-linux" and never
      // collides with the main jar, while a key Fabric already took drops the game's path.
      auto colon = name.find(':', name.find(':') + 1);
      std::string key = name.substr(0, colon);
      if (auto last = name.find(':', colon + 1); last != std::string::npos) key += "-" + name.substr(last + 1);
      if (keys.insert(key).second) c.library_paths.push_back(rel);
    }
  }

  // Assets: unique objects, sizes spread around the mean.
  json objects = json::object();
  for (std::size_t i = 0; i < options.asset_count; ++i) {
    // Sizes run from asset_bytes/2 to asset_bytes/2+asset_bytes. With asset_bytes 1000, i=0 gives
    // 500 and i=1 gives 500+7919%1001=1412. With asset_bytes 0 every body is empty, and all assets
    // share one hash and one path.
    std::size_t size = options.asset_bytes / 2 + (i * 7919) % (options.asset_bytes + 1);
    std::string body = generated_bytes("asset " + std::to_string(i), size);
    std::string hash = sha1_hex(body);
    // Each object is served under /resources/ at the hash's first two characters, then the full
    // hash.
    c.files["/resources/" + hash.substr(0, 2) + "/" + hash] = body;
    // Zero-padded, so that the index is in byte order of its names, as Mojang's are.
    char name[64];
    std::snprintf(name, sizeof name, "minecraft/sounds/generated/%06zu.ogg", i);
    objects[name] = {{"hash", hash}, {"size", body.size()}};
    c.asset_hashes.push_back(hash);
  }
  c.asset_index = {{"objects", objects}};
  std::string index_body = c.asset_index.dump();
  // The sha1 and size come from this exact compact dump, which is also the string that gets
  // served.
  std::string index_sha1 = sha1_hex(index_body);
  c.asset_index_id = version["assetIndex"]["id"];
  c.asset_index_path = "/v1/packages/" + index_sha1 + "/" + c.asset_index_id + ".json";
  c.files[c.asset_index_path] = index_body;
  version["assetIndex"]["url"] = base + c.asset_index_path;
  version["assetIndex"]["sha1"] = index_sha1;
  version["assetIndex"]["size"] = index_body.size();

  std::string jar = generated_bytes("client " + v, options.client_jar_bytes);
  std::string jar_sha1 = sha1_hex(jar);
  c.client_jar_path = "/v1/objects/" + jar_sha1 + "/client.jar";
  c.files[c.client_jar_path] = jar;
  json client_download = {{"sha1", jar_sha1}, {"size", jar.size()}, {"url", base + c.client_jar_path}};
  version["downloads"] = {{"client", client_download}};  // nothing else there is ever fetched
  version.erase("logging");

  // Dumped once with indent 2; the served bytes, the path's sha1 and the manifest's sha1 all come
  // from this one string.
  std::string version_body = version.dump(2);
  c.version_json_path = "/v1/packages/" + sha1_hex(version_body) + "/" + v + ".json";
  c.files[c.version_json_path] = version_body;
  c.version_json = version;

  c.manifest = {{"latest", {{"release", v}, {"snapshot", v}}},
                {"versions", json::array({{{"id", v}, {"type", "release"}, {"url", base + c.version_json_path},
                                           {"sha1", sha1_hex(version_body)}}})}};
  c.files[kManifestPath] = c.manifest.dump();

  c.profile_path = "/v2/versions/loader/" + v + "/" + options.loader_version + "/profile/json";
  c.files[c.profile_path] = profile.dump(2);
  c.fabric_profile = profile;

  // The archives for both platforms are served, whatever options.target is.
  for (const auto* target : {&platform::windows_x64_target(), &platform::linux_x64_target()})
    c.files[runtime_archive_path(*target)] = runtime_archive(*target);
  return c;
}

}  // namespace vexo::fakes
