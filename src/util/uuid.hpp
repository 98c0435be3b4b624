#pragma once
// Name-based identities for offline players.
#include <string>
#include <string_view>

namespace vexo {

// RFC 4122 version-3 UUID (MD5, OID namespace) of "OfflinePlayer:" + name, lower-case 8-4-4-4-12.
std::string offline_uuid(std::string_view name);

}  // namespace vexo
