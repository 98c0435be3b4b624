/*
 * Drives test_telegram_alert against a FakeTelegram that knows one bot token, with the telegramApi
 * endpoint pointed at it in SetUp. The tests cover trimming of both inputs before sending, and the
 * refusal of blank values without any request. They also cover how each shape of Bot API answer
 * becomes success or an error text, and that no error text contains the token.
 */
#include <gtest/gtest.h>

#include "accounts/commands.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"
#include "fakes/fake_telegram.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

// Error texts are searched for pieces from each side of the colon, so both pieces must be strings
// that cannot appear by chance.
constexpr const char* kToken = "123456:AAE-secretBotToken";

class TelegramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints.edit([&](core::Endpoints& t) { t.telegramApi = telegram.base(); });
  }
  fakes::FakeTelegram telegram{kToken};
  fakes::EndpointsOverride endpoints;
};

TEST_F(TelegramTest, SendsTheTestMessageTrimmed) {
  // The token loses leading spaces and tabs and a trailing no-break space, and the chat ID loses
  // its spaces, before anything is sent.
  auto answer = test_telegram_alert(std::string(" \t") + kToken + "\u00A0", "  12345 ");
  ASSERT_TRUE(answer) << answer.error();
  // Success is reduced to {"ok":true}, however much the Bot API returned, as the AnswerTable case
  // with a result object also shows.
  EXPECT_EQ(dump_compact(*answer), R"({"ok":true})");
  auto log = telegram.server().requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, telegram.send_path());
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("User-Agent"), "VexoLauncher/2.0.2");
  // chat_id goes out as a JSON text, not a number, and the message uses HTML parse mode for its
  // bold tag.
  EXPECT_EQ(log[0].body, R"({"chat_id":"12345","parse_mode":"HTML",)"
                         R"("text":"✅ <b>Vexorellium Telegram Alert</b> подключён через VexoLauncher!"})");
}

TEST_F(TelegramTest, EmptyValuesSendNothing) {
  // Values made only of whitespace, including the ideographic space U+3000, count as empty, and
  // the check comes before any network call.
  for (auto [token, chat] : std::vector<std::pair<std::string, std::string>>{
           {kToken, "   "}, {"", "1"}, {" \u3000", "1"}, {"", ""}}) {
    auto answer = test_telegram_alert(token, chat);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Укажите Bot Token и Chat ID");
  }
  EXPECT_EQ(telegram.server().total_requests(), 0u);
}

TEST_F(TelegramTest, AnswerTable) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<std::string> error;  // none: success
  };
  // Success depends only on ok being the boolean true, whatever the HTTP status. With ok false, a
  // text description is returned as it stands, even when empty. Any other shape gives the generic
  // "Telegram error".
  const std::vector<Case> cases = {
      {"ok with any status", Reply::json(R"({"ok":true,"result":{"message_id":1}})", 500), std::nullopt},
      {"refusal with description", Reply::json(R"({"ok":false,"description":"Bad Request: chat not found"})", 400),
       "Bad Request: chat not found"},
      {"empty description", Reply::json(R"({"ok":false,"description":""})", 400), ""},
      {"ok as text", Reply::json(R"({"ok":"true"})"), "Telegram error"},
      {"description not a text", Reply::json(R"({"ok":false,"description":5})"), "Telegram error"},
      {"a list", Reply::json("[true]"), "Telegram error"},
      {"an object without keys", Reply::json("{}"), "Telegram error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    telegram.answer(c.reply);
    auto answer = test_telegram_alert(kToken, "1");
    if (!c.error) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(dump_compact(*answer), R"({"ok":true})");
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), *c.error);
    }
  }
}

// The fake refuses an unknown token, and its description reaches the caller unchanged.
TEST_F(TelegramTest, WrongTokenGetsTheBotApiRefusal) {
  auto answer = test_telegram_alert("999:other", "1");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Unauthorized");
}

// A body that is not JSON and an unreachable host both produce HTTP client errors, which can quote
// the request URL. The checks confirm that neither piece of the token survives into the text.
TEST_F(TelegramTest, ClientErrorsNeverHoldTheToken) {
  telegram.answer(Reply{.status = 502, .body = "<html>bad gateway</html>", .content_type = "text/html"});
  auto not_json = test_telegram_alert(kToken, "1");
  ASSERT_FALSE(not_json);
  EXPECT_TRUE(not_json.error().starts_with("error decoding response body")) << not_json.error();
  EXPECT_EQ(not_json.error().find("secretBotToken"), std::string::npos);

  fakes::ClosedPort closed;
  endpoints.edit([&](core::Endpoints& t) { t.telegramApi = closed.base(); });
  auto unreachable = test_telegram_alert(kToken, "1");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Ошибка Telegram API: ")) << unreachable.error();
  EXPECT_EQ(unreachable.error().find("secretBotToken"), std::string::npos) << unreachable.error();
  EXPECT_EQ(unreachable.error().find("123456"), std::string::npos) << unreachable.error();
}

}  // namespace
}  // namespace vexo::accounts
