/*
 * Keeps one process-wide table of outside addresses, starting from the shipped defaults and
 * guarded by a mutex. Readers take a copy through endpoints(), and set_endpoints() replaces the
 * whole table, so a reader never sees half of an update. apply_endpoint_overrides builds a changed
 * copy from an override object and installs it only when every key passes.
 */
#include "core/endpoints.hpp"

#include <mutex>

#include "core/maker_endpoints.hpp"

namespace vexo::core {
namespace {

// The maker's own hosts come from the build's settings (see the README).
const Endpoints kDefaults{
    .mojangMeta = "https://piston-meta.mojang.com",
    .mojangResources = "https://resources.download.minecraft.net/",
    .fabricMeta = "https://meta.fabricmc.net",
    .fabricMaven = "https://maven.fabricmc.net/",
    .adoptium = "https://api.adoptium.net",
    .modrinthApi = "https://api.modrinth.com/v2",
    .microsoftLogin = "https://login.live.com",
    .xboxUserAuth = "https://user.auth.xboxlive.com",
    .xsts = "https://xsts.auth.xboxlive.com",
    .minecraftServices = "https://api.minecraftservices.com",
    .telegramApi = "https://api.telegram.org",
    .makerWeb = VEXO_MAKER_WEB,
    .updateFeed = VEXO_UPDATE_FEED,
    .accountServiceBases = {VEXO_ACCOUNT_SERVICE_BASES},
    .downloadMirrorBases = {VEXO_DOWNLOAD_MIRROR_BASES},
};

// Guards g_table; default_endpoints() reads only kDefaults, which never changes, so it takes no
// lock.
std::mutex g_mutex;
Endpoints g_table = kDefaults;

// Fills `out` only from an array of exactly N strings: for N = 3, ["a","b"] fails on its size, and
// ["a",1,"c"] fails on its second entry after the first has already been written.
template <std::size_t N>
Status read_list(const json& value, std::string_view key, std::array<std::string, N>& out) {
  if (!value.is_array() || value.size() != N) return fail("endpoint " + std::string(key) + ": expected " + std::to_string(N) + " texts");
  for (std::size_t i = 0; i < N; ++i) {
    if (!value[i].is_string()) return fail("endpoint " + std::string(key) + ": expected texts");
    out[i] = value[i].get<std::string>();
  }
  return {};
}

}  // namespace

const Endpoints& default_endpoints() { return kDefaults; }

Endpoints endpoints() {
  std::lock_guard lock(g_mutex);
  return g_table;
}

void set_endpoints(Endpoints table) {
  std::lock_guard lock(g_mutex);
  g_table = std::move(table);
}

Status apply_endpoint_overrides(const json& overrides) {
  if (!overrides.is_object()) return fail("endpoint overrides: expected an object");
  // Works on a copy, so a key that fails midway discards every earlier key of the same object and
  // leaves the table in force as it was.
  Endpoints table = endpoints();
  // Maps each text key to the member of the copy that it sets; the two list keys are tested before
  // this search because they take arrays.
  std::pair<std::string_view, std::string*> texts[] = {
      {"mojangMeta", &table.mojangMeta},         {"mojangResources", &table.mojangResources},
      {"fabricMeta", &table.fabricMeta},         {"fabricMaven", &table.fabricMaven},
      {"adoptium", &table.adoptium},             {"modrinthApi", &table.modrinthApi},
      {"microsoftLogin", &table.microsoftLogin}, {"xboxUserAuth", &table.xboxUserAuth},
      {"xsts", &table.xsts},                     {"minecraftServices", &table.minecraftServices},
      {"telegramApi", &table.telegramApi},       {"makerWeb", &table.makerWeb},
      {"updateFeed", &table.updateFeed},
  };
  for (const auto& [key, value] : overrides.items()) {
    if (key == "accountServiceBases") {
      if (auto s = read_list(value, key, table.accountServiceBases); !s) return s;
      continue;
    }
    if (key == "downloadMirrorBases") {
      if (auto s = read_list(value, key, table.downloadMirrorBases); !s) return s;
      continue;
    }
    // Key names must match exactly, case included; for example, "Xsts" fails as an unknown key.
    auto it = std::find_if(std::begin(texts), std::end(texts), [&](const auto& t) { return t.first == key; });
    if (it == std::end(texts)) return fail("endpoint overrides: unknown key " + key);
    if (!value.is_string()) return fail("endpoint " + key + ": expected a text");
    *it->second = value.get<std::string>();
  }
  set_endpoints(std::move(table));
  return {};
}

}  // namespace vexo::core
