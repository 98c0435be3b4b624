#pragma once
// Per-user protection of the secrets kept in the settings file. Linux: AES-256-GCM under a random
// key in a file that only the user can read, outside the launcher's data folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::platform {

// The protected form, a text with a marker prefix. The error never holds the secret.
Result<std::string> protect_secret(std::string_view plain);
// The plain text, or nothing when the value is not a protected form this user can open.
std::optional<std::string> unprotect_secret(std::string_view stored);
// The file that holds the protection's key, when the protection keeps one in a file.
std::optional<std::filesystem::path> secret_key_file();

}  // namespace vexo::platform
