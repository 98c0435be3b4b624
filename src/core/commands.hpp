#pragma once
// Bodies of the launcher core's short commands. Arguments arrive already read and typed.
#include <optional>
#include <string>

#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::core {

Result<json> get_settings();
// `settings` is the raw argument object; the body reads it by the settings record's rules.
Result<json> update_settings(const json& settings);
Result<json> logout_vexorellium(platform::AppHandle& app);
Result<json> open_folder(const std::optional<std::string>& buildId, bool modsOnly);
Result<json> get_builds();
// Both save the settings (`activeBuildId`) and announce it.
Result<json> create_build(platform::AppHandle& app, const std::string& name, const std::string& edition);
Result<json> delete_build(platform::AppHandle& app, const std::string& buildId);

}  // namespace vexo::core
