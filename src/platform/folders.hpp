#pragma once
// The current user's folder for application configuration.
#include <filesystem>
#include <optional>

namespace vexo::platform {

// Linux: $XDG_CONFIG_HOME, else ~/.config; nothing when neither can be found.
std::optional<std::filesystem::path> user_config_dir();

}  // namespace vexo::platform
