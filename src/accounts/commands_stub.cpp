// Placeholders until each body lands; remove an entry when its body exists.
#include "accounts/commands.hpp"

namespace vexo::accounts {
namespace {
// Every stub fails with the command's name followed by ": not built yet", so a caller can tell
// which command has no body; nothing reaches the network or the settings.
Result<json> pending(const char* name) { return fail(std::string(name) + ": not built yet"); }
}  // namespace

// Parameters stay unnamed because each stub ignores its arguments and returns only the pending
// failure.
Result<json> login_vexorellium(const std::string&, const std::string&) { return pending("login_vexorellium"); }
Result<json> fetch_profile() { return pending("fetch_profile"); }
Result<json> upload_avatar(const std::string&) { return pending("upload_avatar"); }
Result<json> set_incognito_remote(bool) { return pending("set_incognito_remote"); }
Result<json> fetch_friends() { return pending("fetch_friends"); }
Result<json> friend_action(const std::string&, const std::string&) { return pending("friend_action"); }
Result<json> fetch_wardrobe() { return pending("fetch_wardrobe"); }
Result<json> save_wardrobe(const json&) { return pending("save_wardrobe"); }
Result<json> microsoft_login(platform::AppHandle&) { return pending("microsoft_login"); }

}  // namespace vexo::accounts
