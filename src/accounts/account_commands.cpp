// The account-service commands: the service's answers pass through unchanged; without a token
// the reads answer empty results, and incognito and the wardrobe are also kept locally.
#include "accounts/account_client.hpp"
#include "accounts/commands.hpp"
#include "core/client_files.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"

namespace vexo::accounts {
namespace {

// The reads count a token only when it is a non-empty text.
bool has_token(const core::LauncherSettings& settings) {
  return settings.globalsToken && !settings.globalsToken->empty();
}

bool ok_is_true(const json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("ok");
  return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The body holds the password, so only secure bases are used. The request's own failure is passed
// on as is.
Result<json> login_vexorellium(platform::AppHandle& app, const std::string& login, const std::string& password) {
  auto answer = account_request("POST", "/api/login", std::nullopt, json{{"login", login}, {"password", password}},
                                /*body_holds_password=*/true);
  if (!answer) return fail(answer.error());
  // Only an answer whose "ok" is the boolean true saves anything. The service's "login" is
  // preferred over the typed one. The token takes the answer's "token" text, and is cleared when
  // there is none.
  if (ok_is_true(*answer)) {
    auto saved = core::modify_settings([&](core::LauncherSettings& settings) {
      settings.globalsLogin = text_member(*answer, "login").value_or(login);
      settings.globalsToken = text_member(*answer, "token");
    });  // a failed save still answers the service's answer
    if (saved) core::announce_settings_changed(app);
  }
  return answer;
}

Result<json> fetch_profile() {
  core::LauncherSettings settings = core::load_settings();
  // Without a token no request is made; the answer has the service's own error shape.
  if (!has_token(settings)) return json{{"error", "not_logged_in"}, {"ok", false}};
  return account_request("GET", "/api/me", settings.globalsToken, std::nullopt);
}

Result<json> upload_avatar(const std::string& data) {
  core::LauncherSettings settings = core::load_settings();
  // Only the token's presence is checked, so an empty token passes here. account_request then
  // sends the request without an Authorization header.
  if (!settings.globalsToken) return fail("Не авторизован");
  return account_request("POST", "/api/profile/avatar", settings.globalsToken, json{{"data", data}});
}

Result<json> set_incognito_remote(platform::AppHandle& app, bool enabled) {
  // The setting is saved and announced before any request. If the save fails, the service is not
  // told. Without a token the local change alone is the answer.
  auto saved = core::modify_settings([&](core::LauncherSettings& s) { s.incognito = enabled; });
  if (!saved) return fail(saved.error());
  core::announce_settings_changed(app);
  const core::LauncherSettings& settings = *saved;
  if (!has_token(settings)) return json{{"incognito", enabled}, {"ok", true}};
  return account_request("POST", "/api/incognito", settings.globalsToken, json{{"enabled", enabled}});
}

Result<json> fetch_friends() {
  core::LauncherSettings settings = core::load_settings();
  // Empty friend and request lists stand in for the service's answer when there is no token.
  if (!has_token(settings)) return json{{"friends", json::array()}, {"ok", true}, {"requests", json::array()}};
  return account_request("GET", "/api/friends", settings.globalsToken, std::nullopt);
}

Result<json> friend_action(const std::string& action, const std::string& name) {
  core::LauncherSettings settings = core::load_settings();
  // The action is checked against the four known names before it becomes part of the path. The
  // token check is by presence only, as in upload_avatar.
  if (!settings.globalsToken) return fail("Не авторизован");
  if (action != "request" && action != "accept" && action != "reject" && action != "remove")
    return fail("Unknown action");
  return account_request("POST", "/api/friends/" + action, settings.globalsToken, json{{"name", name}});
}

Result<json> fetch_wardrobe() {
  core::LauncherSettings settings = core::load_settings();
  // Read first so it can answer in each fallback case: no token, a failed request, "ok" not true,
  // or "wardrobe" missing or not an object.
  json local = core::wardrobe_to_json(core::read_cosmetics_selection(core::game_dir(settings.gameDir)));
  if (!has_token(settings)) return json{{"ok", true}, {"wardrobe", std::move(local)}};
  auto answer = account_request("GET", "/api/wardrobe", settings.globalsToken, std::nullopt);
  if (answer && ok_is_true(*answer)) {
    auto remote = answer->find("wardrobe");
    if (remote != answer->end() && remote->is_object()) return json{{"ok", true}, {"wardrobe", *remote}};
  }
  return json{{"ok", true}, {"wardrobe", std::move(local)}};
}

Result<json> save_wardrobe(const json& wardrobe) {
  // Validated before anything is written, so a bad argument changes neither the local files nor
  // the service.
  auto record = core::wardrobe_from_json(wardrobe);
  if (!record) return fail("command save_wardrobe: argument `wardrobe` must be a wardrobe record: " + record.error());
  core::LauncherSettings settings = core::load_settings();
  core::write_cosmetics_selection(core::game_dir(settings.gameDir), settings.activeBuildId, *record);
  json body = core::wardrobe_to_json(*record);
  // The service's answer and any failure are dropped. The command always answers the saved record,
  // normalised through wardrobe_to_json.
  if (has_token(settings)) (void)account_request("POST", "/api/wardrobe", settings.globalsToken, body);
  return json{{"ok", true}, {"wardrobe", std::move(body)}};
}

}  // namespace vexo::accounts
