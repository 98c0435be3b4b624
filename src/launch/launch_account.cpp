#include "launch/launch_account.hpp"

#include "accounts/ms_chain.hpp"
#include "accounts/ms_oauth.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "launch/progress.hpp"

namespace vexo::launch {
namespace {

bool has_text(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

void refresh_microsoft_token(core::LauncherSettings& settings, platform::AppHandle& app) {
  if (!settings.msRefreshToken) return;
  const std::string sent_refresh = *settings.msRefreshToken;
  // The refresh names the same client, redirect and scope as the sign-in that issued the token.
  const net::HttpClient client = core::microsoft_http_client();
  auto response = client.post_form(accounts::microsoft_token_endpoint(),
                                   {{"client_id", accounts::kMicrosoftClientId},
                                    {"refresh_token", *settings.msRefreshToken},
                                    {"grant_type", "refresh_token"},
                                    {"redirect_uri", accounts::kMicrosoftRedirect},
                                    {"scope", accounts::kMicrosoftScope}});
  if (!response || response->body_error) return;
  auto body = parse_json(response->body);
  if (!body || !body->is_object()) return;
  auto access = body->find("access_token");
  if (access == body->end() || !access->is_string()) return;
  std::string refresh = *settings.msRefreshToken;
  if (auto r = body->find("refresh_token"); r != body->end() && r->is_string()) refresh = r->get<std::string>();

  auto account = accounts::login_with_microsoft_token(client, access->get<std::string>(), refresh);
  if (!account) return;
  const auto take_account = [&](core::LauncherSettings& s) {
    s.msUsername = account->username;
    s.msUuid = account->uuid;
    s.msAccessToken = account->accessToken;
    s.msRefreshToken = account->refreshToken;
  };
  take_account(settings);  // the launch goes on with the new values whatever the save does
  // The refresh took seconds: the stored file is read again and only the four account fields
  // change, so what the player saved meanwhile stays. An account signed in meanwhile (another
  // refresh token stored) is newer than this one and is kept.
  bool changed = false;
  auto saved = core::modify_settings_if([&](core::LauncherSettings& stored) {
    changed = stored.msRefreshToken == sent_refresh;
    if (changed) take_account(stored);
    return changed;
  });
  if (saved && changed) core::announce_settings_changed(app);
}

Result<LaunchAccount> resolve_launch_account(core::LauncherSettings& settings, platform::AppHandle& app) {
  if (settings.accountType != "microsoft") return offline_launch_account(settings.nickname);

  emit_launch_progress(app, "Проверка лицензии Microsoft...", 10);
  if (has_text(settings.msRefreshToken)) refresh_microsoft_token(settings, app);
  if (!has_text(settings.msUsername)) return fail("Войдите в аккаунт Microsoft на экране «Запуск»");
  std::string uuid = settings.msUuid.value_or("");
  if (!has_text(settings.msAccessToken)) return fail("Токен Microsoft отсутствует — войдите повторно");
  return LaunchAccount{.username = *settings.msUsername, .uuid = uuid, .access_token = *settings.msAccessToken,
                       .user_type = "msa"};
}

}  // namespace vexo::launch
