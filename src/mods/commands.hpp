/*
 * Declares the six command bodies behind a build's mod list and Modrinth actions; each takes the
 * build's id first and answers either a JSON value or a failure text.
 */
#pragma once
// Bodies of the mod and Modrinth commands.
#include <cstdint>
#include <string>

#include "util/json.hpp"

namespace vexo::mods {

Result<json> get_build_mods(const std::string& buildId);
Result<json> toggle_mod(const std::string& buildId, const std::string& filename);
Result<json> remove_mod(const std::string& buildId, const std::string& filename);
Result<json> modrinth_search(const std::string& buildId, const std::string& query, std::uint32_t offset);
Result<json> modrinth_install(const std::string& buildId, const std::string& projectId);
Result<json> modrinth_import_mrpack(const std::string& buildId, const std::string& path);

}  // namespace vexo::mods
