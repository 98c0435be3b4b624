#include "core/folders.hpp"

#include <vector>

#include "platform/folders.hpp"
#include "util/names.hpp"
#include "util/unicode.hpp"

namespace vexo::core {

std::filesystem::path data_dir() {
  return platform::user_config_dir().value_or(std::filesystem::path(".")) / ".vexorellium";
}

std::filesystem::path game_dir(std::string_view gameDir) {
  const std::string trimmed = trim_unicode(gameDir);
  if (trimmed.empty()) return data_dir();
  return std::filesystem::path(trimmed);
}

bool is_plain_folder_name(std::string_view id) {
  return is_plain_name(id);
}

std::filesystem::path build_dir(const std::filesystem::path& game, std::string_view buildId) {
  if (buildId.empty() || buildId == kPrimaryBuildId || !is_plain_folder_name(buildId)) return game;
  return game / "builds" / std::string(buildId);
}

std::filesystem::path build_mods_dir(const std::filesystem::path& game, std::string_view buildId) {
  return build_dir(game, buildId) / "mods";
}

std::filesystem::path settings_path() { return data_dir() / "launcher_settings.json"; }

std::filesystem::path account_file_path(const std::filesystem::path& game) {
  return game / "Vexorellium" / "globals_auth.json";
}

namespace {

// Empty elements (repeated or trailing separators) and inner "." elements do not count.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

}  // namespace vexo::core
