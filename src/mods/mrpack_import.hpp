#pragma once
// Importing a Modrinth modpack (.mrpack): the client's files of its index, downloaded and checked,
// and its override folders copied over the build folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::mods {

// Not empty, no leading "/" or "\", no ":", ".." or NUL byte anywhere.
bool is_safe_pack_path(std::string_view path);
// The lower-cased path names a core mod, OptiFabric or VulkanMod.
bool is_excluded_pack_path(std::string_view path);
// An override under "mods/" that names a core mod, OptiFabric or VulkanMod.
bool is_excluded_override(std::string_view rest);
// The name after "overrides/" or "client-overrides/"; nothing for any other entry.
std::optional<std::string> override_rest(std::string_view entryName);

// Imports into the build folder of `buildId` under `game`; the count of downloaded files.
Result<std::uint64_t> import_mrpack(const std::filesystem::path& game, const std::string& buildId,
                                    const std::filesystem::path& pack);

}  // namespace vexo::mods
