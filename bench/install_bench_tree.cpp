/*
 * Builds the served game tree for one benchmark run and describes it in a Tree. make_tree asks the
 * fakes for content twice, the first time only to count the libraries so the library byte budget
 * can be split among them. It widens the lists with renamed copies when asked, writes every file
 * under root, and links the runtime archive in. Then it lists each fetch with its output path and
 * sorts the libraries into hashed and unhashed. write_runtime_tree separately writes a JRE-like
 * folder that is to be archived.
 */
#include "install_bench_tree.hpp"

#include <algorithm>
#include <fstream>

#include "fakes/game_content.hpp"
#include "launch/libraries.hpp"
#include "util/digest.hpp"

namespace bench {
namespace fs = std::filesystem;
using vexo::json;

namespace {

void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "g:a:v" -> "g.copyN:a:v": another group, so another key and another path.
std::string renamed(const std::string& name, int copy) {
  auto colon = name.find(':');
  if (colon == std::string::npos) return name;
  return name.substr(0, colon) + ".copy" + std::to_string(copy) + name.substr(colon);
}

// Adds `scale - 1` renamed copies of every library of both lists, with bodies of their own (the
// natives jars keep theirs, so their DLLs stay the same).
void widen(vexo::fakes::GameContent& c, int scale, std::size_t library_bytes) {
  // The lists are copied before the loop, so the pushed copies are never copied again; scale 3
  // gives each library a copy1 and a copy2, which triples each list.
  json fabric = c.fabric_profile["libraries"], game = c.version_json["libraries"];
  for (int copy = 1; copy < scale; ++copy) {
    for (json library : fabric) {
      library["name"] = renamed(library["name"], copy);
      auto maven = vexo::launch::maven_path(library["name"].get<std::string>());
      // A body generated from the new path differs for each copy, and sha1 is rewritten only where
      // the original had one, so the split into hashed and unhashed stays as it was.
      std::string body = vexo::fakes::generated_bytes(maven->path, library_bytes);
      c.files["/maven/" + maven->path] = body;
      if (library.contains("sha1")) library["sha1"] = vexo::sha1_hex(body);
      library["size"] = body.size();
      c.fabric_profile["libraries"].push_back(library);
    }
    for (json library : game) {
      std::string name = library.value("name", "");
      auto& artifact = library["downloads"]["artifact"];
      std::string old_path = artifact["path"];
      // These libraries are told apart by path, which gains a copyN/ prefix and a URL of its own.
      std::string path = "copy" + std::to_string(copy) + "/" + old_path;
      // Natives jars reuse the original bytes, so what is extracted from them is the same for
      // every copy.
      std::string body = name.find(":natives-") != std::string::npos
                             ? c.files["/libraries/" + old_path]
                             : vexo::fakes::generated_bytes(path, library_bytes);
      c.files["/libraries/" + path] = body;
      library["name"] = renamed(name, copy);
      artifact["path"] = path;
      artifact["url"] = c.base + "/libraries/" + path;
      artifact["sha1"] = vexo::sha1_hex(body);
      artifact["size"] = body.size();
      c.version_json["libraries"].push_back(library);
    }
  }
  // Re-serialized so that the served version and profile files list the copies too.
  c.files[c.version_json_path] = c.version_json.dump(2);
  c.files[c.profile_path] = c.fabric_profile.dump(2);
}

}  // namespace

Tree make_tree(const std::string& label, const std::string& base, const fs::path& root, double scale,
               const fs::path& runtime) {
  // The bench's tree: the real library list, ~30 MB of jars, a 25 MB client jar, 4,000 assets.
  const double smaller = std::min(scale, 1.0);
  vexo::fakes::GameContentOptions options;
  options.asset_count = static_cast<std::size_t>(4000 * scale);
  options.asset_bytes = 6000;
  options.client_jar_bytes = static_cast<std::size_t>((25u << 20) * smaller);
  // The library count alone needs no assets and no client jar worth hashing.
  vexo::fakes::GameContentOptions counting = options;
  counting.asset_count = 0;
  counting.client_jar_bytes = 1;
  std::size_t library_count = vexo::fakes::make_game_content(base, counting).library_paths.size();
  // The budget is split evenly; with 60 library paths, each body is 31,457,280 / 60 = 524,288
  // bytes.
  options.library_bytes = static_cast<std::size_t>((30u << 20) * smaller) / library_count;
  auto content = vexo::fakes::make_game_content(base, options);
  // The cast truncates, so at 2.5 only one set of copies is added while the assets number 10,000.
  // At a scale of 1 or below, nothing is widened.
  if (scale > 1) widen(content, static_cast<int>(scale), options.library_bytes);
  // Content paths start with a slash, which substr drops so the file lands under root.
  for (const auto& [path, body] : content.files) write_file(root / path.substr(1), body);

  Tree t;
  t.label = label;
  t.base = base;
  const std::string runtime_path(vexo::platform::linux_x64_target().runtime_path);
  fs::create_directories((root / runtime_path.substr(1)).parent_path());
  // A hard link puts the archive in place without copying its bytes, and it needs both paths on
  // one filesystem.
  fs::create_hard_link(runtime, root / runtime_path.substr(1));
  t.runtime_url = base + runtime_path;
  t.fetches.push_back({t.runtime_url, "runtime/java-21/temurin21.tar.gz"});
  // Maps a URL of this tree back to its file by dropping base and the slash after it; this gives
  // the sizes summed in MB below.
  auto served = [&](const std::string& url) { return fs::file_size(root / url.substr(base.size() + 1)); };
  t.fetches.push_back({base + vexo::fakes::kManifestPath, "manifest.json"});
  t.fetches.push_back({base + content.version_json_path, "versions/1.21.4/1.21.4.json"});
  t.fetches.push_back({base + content.client_jar_path, "versions/1.21.4/1.21.4.jar"});
  t.fetches.push_back({base + content.profile_path, "versions/1.21.4-fabric/1.21.4-fabric.json"});
  t.hashed.push_back("versions/1.21.4/1.21.4.jar");
  t.client_mb = options.client_jar_bytes / 1048576.0;
  auto plan = vexo::launch::collect_libraries(content.fabric_profile, content.version_json, "libraries",
                                              vexo::platform::game_target());
  for (const auto& item : plan.items) {
    t.fetches.push_back({item.url, item.path.string()});
    (item.sha1 && !item.sha1->empty() ? t.hashed : t.unhashed).push_back(item.path.string());
    t.library_mb += served(item.url) / 1048576.0;
  }
  t.library_items = plan.items.size();
  t.fetches.push_back({base + content.asset_index_path, "assets/indexes/" + content.asset_index_id + ".json"});
  for (const auto& h : content.asset_hashes) {
    // Each object sits under the first two characters of its hash, so "ab12…" becomes "ab/ab12…".
    std::string rel = h.substr(0, 2) + "/" + h;
    t.fetches.push_back({base + "/resources/" + rel, "assets/objects/" + rel});
    t.asset_objects.push_back("assets/objects/" + rel);
    t.asset_mb += served(base + "/resources/" + rel) / 1048576.0;
  }
  t.assets = content.asset_hashes.size();
  return t;
}

std::size_t write_runtime_tree(const fs::path& folder) {
  // Starts from a fixed seed and advances with shift-and-xor steps, so every call writes the same
  // bytes.
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
  };
  // Machine code and class data: a sixth noise, the rest words from a small vocabulary, which
  // gzip takes to a little over a third of the size, as it does a real runtime.
  auto body = [&](std::size_t size) {
    static const char* words[] = {"java/lang/", "Object", "String", "invoke", "()V", "Ljava/util/", "<init>",
                                  "\x00\x00\x01", "static", "final", "module", "jdk.internal.", "\xff\xfe"};
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
      std::uint64_t r = next();
      // 18 draws in 100 append up to 8 raw bytes, and the others append one word.
      if (r % 100 < 18) {
        for (int i = 0; i < 8 && out.size() < size; ++i) out += static_cast<char>(next());
      } else {
        out += words[r % (sizeof words / sizeof *words)];
      }
    }
    // Trims the last word where it ran past size.
    out.resize(size);
    return out;
  };
  const fs::path jre = folder / "jdk-21.0.5+11-jre";
  std::size_t files = 0;
  auto put = [&](const fs::path& rel, std::size_t size, bool program = false) {
    write_file(jre / rel, body(size));
    if (program) fs::permissions(jre / rel, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
    ++files;
  };
  // The tree holds an 80 MiB module image and 40 libraries, where every fourth is 2,500 KiB and
  // the rest 700 KiB: 10 × 2,500 + 30 × 700 = 46,000 KiB. These are followed by 300 legal files
  // and 60 policy files of a few kilobytes each.
  put("lib/modules", 80u << 20);
  for (int i = 0; i < 40; ++i) put("lib/libjvm-part" + std::to_string(i) + ".so", (i % 4 == 0 ? 2500u : 700u) << 10);
  for (int i = 0; i < 300; ++i) put("legal/java.base/NOTICE-" + std::to_string(i), 2000 + (i * 97) % 9000);
  for (int i = 0; i < 60; ++i) put("conf/security/policy-" + std::to_string(i), 1500 + (i * 31) % 4000);
  for (const char* program : {"java", "keytool", "rmiregistry", "jfr", "jrunscript", "jwebserver"})
    put(std::string("bin/") + program, 12000, true);
  write_file(jre / "release", "JAVA_VERSION=\"21.0.5\"\n");
  // The release file counts too, which gives 1 + 40 + 300 + 60 + 6 + 1 = 408 files.
  return files + 1;
}

}  // namespace bench
