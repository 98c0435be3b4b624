#pragma once
// As whom the game is started: a refreshed Microsoft account or a local offline identity.
#include <string>

#include "platform/app_handle.hpp"
#include "util/result.hpp"

namespace vexo::core {
struct LauncherSettings;
}

namespace vexo::launch {

struct LaunchAccount {
  std::string username;
  std::string uuid;
  std::string access_token;
  std::string user_type;  // "msa" or "legacy"
};

// The offline branch: trimmed nickname (or "VexoPlayer") with its name-based uuid.
LaunchAccount offline_launch_account(const std::string& nickname);

// Best effort: on success the four Microsoft fields of `settings` are replaced, and the same four
// are changed in the stored file (read afresh; nothing else of it changes) unless another account
// was stored meanwhile; the save is announced to the page. Every failure leaves them as they
// were, silently.
void refresh_microsoft_token(core::LauncherSettings& settings, platform::AppHandle& app);

// Emits 10 for a Microsoft account; may refresh and save `settings`.
Result<LaunchAccount> resolve_launch_account(core::LauncherSettings& settings, platform::AppHandle& app);

}  // namespace vexo::launch
