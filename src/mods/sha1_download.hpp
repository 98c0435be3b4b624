#pragma once
// One file from an address into memory, checked against its SHA-1, then written in place.
#include <filesystem>
#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "util/result.hpp"

namespace vexo::mods {

// The bytes go to a temporary sibling that is renamed over the target, so a failed write never
// leaves a partial jar behind (nor destroys the file it was meant to replace).
Status download_with_sha1_check(const net::HttpClient& client, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1);

}  // namespace vexo::mods
