/*
 * Finds the per-user configuration folder. XDG_CONFIG_HOME is used when it is set and non-empty.
 * Otherwise the folder is the home folder plus ".config", where the home comes from HOME or,
 * failing that, the password database entry of the real user id.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vexo::platform {
namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  // A fixed 16 KiB buffer for getpwuid_r's strings; an entry that does not fit makes the call
  // fail, and no home is found.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::filesystem::path(config);
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

}  // namespace vexo::platform
