// test_telegram_alert: one sendMessage with the values the player typed. The bot token sits
// in the request's path, so no error text may carry the address.
#include "accounts/commands.hpp"
#include "util/unicode.hpp"
#include "core/endpoints.hpp"
#include "core/http_presets.hpp"

namespace vexo::accounts {
namespace {

constexpr const char* kTestMessage = "✅ <b>Vexorellium Telegram Alert</b> подключён через VexoLauncher!";

// Belt and braces: the client's texts leave the address out, and the token is masked in case
// some lower layer quotes it anyway.
std::string without_token(std::string text, const std::string& token) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
    text.replace(at, token.size(), "***");
  return text;
}

}  // namespace

Result<json> test_telegram_alert(const std::string& token, const std::string& chatId) {
  const std::string bot_token = trim_unicode(token);
  const std::string chat_id = trim_unicode(chatId);
  if (bot_token.empty() || chat_id.empty()) return fail("Укажите Bot Token и Chat ID");

  const net::HttpClient client = core::account_http_client();
  json body = {{"chat_id", chat_id}, {"parse_mode", "HTML"}, {"text", kTestMessage}};
  auto result = client.post_json(core::endpoints().telegramApi + "/bot" + bot_token + "/sendMessage", body);
  if (!result) return fail("Ошибка Telegram API: " + without_token(result.error().text_without_url(), bot_token));
  auto answer = result->json_body();
  if (!answer) return fail(without_token(answer.error().text_without_url(), bot_token));

  if (answer->is_object()) {
    auto ok = answer->find("ok");
    if (ok != answer->end() && ok->is_boolean() && ok->get<bool>()) return json{{"ok", true}};
    auto description = answer->find("description");
    if (description != answer->end() && description->is_string())
      return fail(net::quoted_body(description->get<std::string>()));
  }
  return fail("Telegram error");
}

}  // namespace vexo::accounts
