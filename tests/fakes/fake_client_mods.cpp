/*
 * Publishes a fake client-mod mirror on a shared `FakeHttpServer`. `manifest` builds the JSON
 * listing each file with its download URL and digest. `publish` registers that manifest under two
 * names, and each file's bytes under two paths, so tests can count mirror and URL downloads
 * separately.
 */
#include "fakes/fake_client_mods.hpp"

#include "util/digest.hpp"

namespace vexo::fakes {

FakeClientMods::FakeClientMods(FakeHttpServer& server, std::string prefix) : server_(server), prefix_(std::move(prefix)) {}

json FakeClientMods::manifest(const std::string& version, const std::vector<FakeModFile>& files,
                              const std::optional<std::string>& loader) const {
  json m = {{"version", version}, {"minecraftVersion", "1.21.11"}};
  if (loader) m["loaderVersion"] = *loader;
  json list = json::array();
  for (const auto& f : files)
    list.push_back({{"name", f.name},
                    {"url", server_.base() + prefix_ + "/files/" + f.name},
                    {"sha256", f.sha256.value_or(sha256_hex(f.bytes))},
                    {"required", f.required},
                    {"recommended", f.recommended}});
  m["files"] = std::move(list);
  return m;
}

void FakeClientMods::publish(const std::string& version, const std::vector<FakeModFile>& files,
                             std::optional<std::string> loader) {
  std::string text = dump_compact(manifest(version, files, loader));
  server_.on("GET", prefix_ + "/manifest.json", Reply::json(text));
  // Both manifest names serve the identical text.
  server_.on("GET", prefix_ + "/manifest-1.21.4.json", Reply::json(text));
  for (const auto& f : files) {
    server_.on("GET", prefix_ + "/" + f.name, Reply::bytes(f.bytes, "application/java-archive"));
    server_.on("GET", prefix_ + "/files/" + f.name, Reply::bytes(f.bytes, "application/java-archive"));
  }
}

}  // namespace vexo::fakes
