#pragma once
// The one table of outside addresses. Nothing else in the back end names a host; tests and the
// development host point entries at fake services on 127.0.0.1.
#include <array>
#include <string>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::core {

struct Endpoints {
  std::string mojangMeta;         // version manifest and version JSONs
  std::string mojangResources;    // asset objects, ends in "/"
  std::string fabricMeta;         // loader profiles
  std::string fabricMaven;        // Fabric's Maven repository, ends in "/"
  std::string adoptium;           // Java runtime downloads
  std::string modrinthApi;        // Modrinth API v2, no trailing "/"
  std::string microsoftLogin;     // OAuth authorize and token endpoints
  std::string xboxUserAuth;       // Xbox Live user authentication
  std::string xsts;               // XSTS authorisation
  std::string minecraftServices;  // Minecraft services API
  std::string telegramApi;        // Telegram Bot API
  std::string makerWeb;           // the maker's web site (Modrinth user agent)
  std::string updateFeed;         // the release feed of the updater
  std::array<std::string, 3> accountServiceBases;  // HTTPS first, then two plain-HTTP fall-backs
  std::array<std::string, 3> downloadMirrorBases;  // each ends in "/dl"
};

// The shipped values.
const Endpoints& default_endpoints();
// The table in force (a copy, so a concurrent override never tears a read).
Endpoints endpoints();
void set_endpoints(Endpoints table);
// Applies an override object keyed by the member names above; unknown keys or wrong types fail.
Status apply_endpoint_overrides(const json& overrides);

}  // namespace vexo::core
