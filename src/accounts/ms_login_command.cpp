// microsoft_login: open the sign-in window, wait for its one result, exchange the code, run
// the sign-in chain and store the account.
#include <thread>

#include "accounts/commands.hpp"
#include "accounts/ms_chain.hpp"
#include "accounts/ms_login.hpp"
#include "accounts/ms_oauth.hpp"
#include "core/http_presets.hpp"
#include "core/settings.hpp"
#include "net/http_client.hpp"

namespace vexo::accounts {
namespace {

Status check_url(const std::string& address) {
  if (auto error = net::url_error(address)) return fail("bad url: " + *error);
  return {};
}

LoginResult wait_for_result(std::future<LoginResult>& receiver, std::chrono::milliseconds wait) {
  if (receiver.wait_for(wait) != std::future_status::ready) return fail("Таймаут входа Microsoft");
  try {
    return receiver.get();
  } catch (const std::future_error&) {
    // The shell dropped both handlers without a result.
    return fail("Вход отменён");
  }
}

}  // namespace

Result<json> microsoft_login_with_wait(platform::AppHandle& app, std::chrono::milliseconds wait) {
  // An earlier sign-in still waiting ends through its own window's close handler. The shell
  // closes windows asynchronously, and the label is free only once the old one is gone.
  if (app.has_window(kLoginWindowLabel)) {
    (void)app.close_window(kLoginWindowLabel);
    for (int i = 0; i < 250 && app.has_window(kLoginWindowLabel); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  const std::string address = microsoft_authorize_address();
  std::future<LoginResult> receiver;
  {
    // Only the handlers keep the slot, so the channel closes if the shell drops them.
    auto pending = std::make_shared<PendingLoginResult>();
    receiver = pending->receiver();
    if (auto ok = check_url(address); !ok) return fail(ok.error());

    platform::WebWindowOptions options{.label = kLoginWindowLabel,
                                       .title = kLoginWindowTitle,
                                       .url = address,
                                       .width = 500,
                                       .height = 680,
                                       .center = true};
    auto opened = app.open_web_window(options, MsLoginNavigationHandler{pending, &app}, LoginWindowCloseHandler{pending});
    if (!opened) return fail("Не удалось открыть окно входа Microsoft: " + opened.error());
  }

  LoginResult result = wait_for_result(receiver, wait);
  if (!result) return fail(result.error());

  const net::HttpClient client = core::microsoft_http_client();
  auto tokens = exchange_microsoft_code(client, *result);
  if (!tokens) return fail(tokens.error());
  auto account = login_with_microsoft_token(client, tokens->access_token, tokens->refresh_token);
  if (!account) return fail(account.error());

  auto saved = core::modify_settings([&](core::LauncherSettings& settings) {
    settings.accountType = "microsoft";
    settings.msUsername = account->username;
    settings.msUuid = account->uuid;
    settings.msAccessToken = account->accessToken;
    settings.msRefreshToken = account->refreshToken;
  });
  if (!saved) return fail(saved.error());
  core::announce_settings_changed(app);
  return to_json(*account);
}

Result<json> microsoft_login(platform::AppHandle& app) {
  return microsoft_login_with_wait(app, std::chrono::seconds(300));
}

}  // namespace vexo::accounts
