/*
 * Checks the Microsoft login path piece by piece. query_param extracts and percent-decodes one
 * parameter, redirect_result turns an address under kMicrosoftRedirect into a code or a failure,
 * and PendingLoginResult carries that result once from the window handlers to a waiting future.
 * The code-exchange tests point core::Endpoints at a FakeMsChain through EndpointsOverride. They
 * then call exchange_microsoft_code and login_with_microsoft_token with
 * core::microsoft_http_client and read the fake server's request log. The fixture repoints the
 * endpoint in SetUp, so every request reaches the fake unless a test moves it, as to a closed
 * port.
 */
#include <gtest/gtest.h>

#include <functional>

#include "accounts/ms_chain.hpp"
#include "accounts/ms_login.hpp"
#include "accounts/ms_oauth.hpp"
#include "accounts/query_param.hpp"
#include "core/http_presets.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/recording_app.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

// The table pins the decoding rules. Only the part before '#' is searched, and the first matching
// key wins. Keys match exactly and are never decoded, a key without '=' is skipped, and only the
// first '?' splits the address. A '+' stays a plus, and malformed escapes pass through as text. A
// well-formed escape that decodes to invalid UTF-8 gives no value, even when a later duplicate key
// is valid.
TEST(QueryParam, DecodingRules) {
  struct Case {
    const char* address;
    const char* key;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"https://h/p?code=abc", "code", "abc"},
      {"https://h/p?a=1&code=abc&code=zzz", "code", "abc"},
      {"https://h/p", "code", std::nullopt},
      {"https://h/p#code=abc", "code", std::nullopt},
      {"https://h/p?x=1#&code=abc", "code", std::nullopt},
      {"https://h/p?code=abc#frag", "code", "abc"},
      {"https://h/p?code=", "code", ""},
      {"https://h/p?code=a=b", "code", "a=b"},
      {"https://h/p?code&code=2", "code", "2"},
      {"https://h/p?code", "code", std::nullopt},
      {"https://h/p?Code=abc", "code", std::nullopt},
      {"https://h/p?%63ode=abc", "code", std::nullopt},
      {"https://h/p?d=a+b", "d", "a+b"},
      {"https://h/p?d=a%20b", "d", "a b"},
      {"https://h/p?d=%2b%2B", "d", "++"},
      {"https://h/p?d=100%", "d", "100%"},
      {"https://h/p?d=%zz%4", "d", "%zz%4"},
      {"https://h/p?d=%D0%9E%D1%88", "d", "Ош"},
      {"https://h/p?d=%FF", "d", std::nullopt},
      {"https://h/p?d=%C3", "d", std::nullopt},
      {"https://h/p?d=%C0%80", "d", std::nullopt},
      {"https://h/p?d=%FF&d=ok", "d", std::nullopt},
      {"https://h/p?a=1&&d=x", "d", "x"},
      {"https://h/a?b?d=1", "b?d", "1"},
  };
  // One test runs every case, so the trace labels each failure with its address and key.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.key);
    EXPECT_EQ(query_param(c.address, c.key), c.value);
  }
}

// Only an address that starts with kMicrosoftRedirect, compared byte for byte including letter
// case and scheme, can yield a result, and any text may follow the prefix. A code wins over an
// error. error_description is preferred when it decodes, with its plus signs kept, and error is
// used when it does not. With neither code nor error there is no result yet, so the login goes on.
TEST(RedirectResult, PrefixTestAndResultChoice) {
  const std::string r = kMicrosoftRedirect;
  struct Case {
    std::string address;
    std::optional<LoginResult> result;
  };
  const std::vector<Case> cases = {
      {"https://login.live.com/oauth20_authorize.srf?code=x", std::nullopt},
      {"https://login.live.com/ppsecure/post.srf?error=x", std::nullopt},
      {"https://login.live.com/oauth20_desktop.sr", std::nullopt},
      {r + "?code=M.123&error=access_denied", LoginResult("M.123")},
      {r + "?error=access_denied&error_description=The+user+said+no", LoginResult(fail("The+user+said+no"))},
      {r + "?error_description=%D0%9D%D0%B5%D1%82%20%D0%B4%D0%BE%D1%81%D1%82%D1%83%D0%BF%D0%B0&error=x",
       LoginResult(fail("Нет доступа"))},
      {r + "?error=access_denied", LoginResult(fail("access_denied"))},
      {r + "?error=access_denied&error_description=%FF", LoginResult(fail("access_denied"))},
      {r + "?lc=1033", std::nullopt},
      {r, std::nullopt},
      {r + "extra/path?code=abc", LoginResult("abc")},
      {"https://login.live.com/oauth20_Desktop.srf?code=abc", std::nullopt},
      {"HTTPS://login.live.com/oauth20_desktop.srf?code=abc", std::nullopt},
      {"http://127.0.0.1:1/?next=" + r + "?code=abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(redirect_result(c.address), c.result);
  }
}

// deliver returns true only for the first result; later ones return false and leave the future
// holding the first. Delivering after the receiver is dropped still returns true, so a handler
// never has to know whether anyone waits.
TEST(PendingLoginResult, DeliversOnce) {
  auto pending = std::make_shared<PendingLoginResult>();
  auto receiver = pending->receiver();
  EXPECT_TRUE(pending->deliver(LoginResult("first")));
  EXPECT_FALSE(pending->deliver(fail("second")));
  ASSERT_EQ(receiver.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(receiver.get(), LoginResult("first"));

  // Nobody listening any more (the command timed out): delivering is harmless.
  auto late = std::make_shared<PendingLoginResult>();
  { auto gone = late->receiver(); }
  EXPECT_TRUE(late->deliver(LoginResult("code")));
}

// The navigation handler returns true to let the page proceed and false to stop it. A redirect
// address with no result, such as lc=1033, is allowed and leaves the window open. Focused and
// CloseRequested deliver nothing, so the future stays not ready.
TEST(LoginHandlers, NavigationAllowsOrDeniesAndClosesTheWindow) {
  fakes::RecordingApp app;
  auto pending = std::make_shared<PendingLoginResult>();
  auto receiver = pending->receiver();
  MsLoginNavigationHandler navigate{pending, &app};
  LoginWindowCloseHandler on_event{pending};

  EXPECT_TRUE(navigate("https://login.live.com/oauth20_authorize.srf?client_id=x"));
  EXPECT_TRUE(navigate(std::string(kMicrosoftRedirect) + "?lc=1033"));
  EXPECT_TRUE(app.window_ops().empty());
  on_event(platform::WindowEvent::Focused);
  on_event(platform::WindowEvent::CloseRequested);
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // A redirect carrying a code is denied, asks the app to close the window named ms-login, and
  // delivers the code.
  EXPECT_FALSE(navigate(std::string(kMicrosoftRedirect) + "?code=abc"));
  EXPECT_EQ(app.window_ops(), std::vector<std::string>{"close ms-login"});
  // The close that follows finds the slot empty.
  on_event(platform::WindowEvent::Destroyed);
  EXPECT_EQ(receiver.get(), LoginResult("abc"));

  // A second redirect still closes the window and is still denied.
  EXPECT_FALSE(navigate(std::string(kMicrosoftRedirect) + "?error=x"));
  // The pending slot is already filled, yet a second close operation is still recorded.
  EXPECT_EQ(app.window_ops().size(), 2u);
}

// Unlike Focused and CloseRequested, Destroyed delivers on its own: with no redirect before it,
// the receiver gets the window-closed failure text.
TEST(LoginHandlers, DestroyedBeforeRedirectDeliversWindowClosed) {
  auto pending = std::make_shared<PendingLoginResult>();
  auto receiver = pending->receiver();
  LoginWindowCloseHandler{pending}(platform::WindowEvent::Destroyed);
  EXPECT_EQ(receiver.get(), LoginResult(fail("Окно входа закрыто")));
}

// The address is built on the microsoftLogin endpoint, with redirect_uri and scope
// percent-encoded. prompt=select_account is the standard OAuth request to show the account
// chooser.
TEST(MicrosoftOAuth, AuthorizeAddress) {
  fakes::EndpointsOverride endpoints;
  endpoints.edit([](core::Endpoints& t) { t.microsoftLogin = "https://login.live.com"; });
  EXPECT_EQ(microsoft_authorize_address(),
            "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&prompt=select_account");
}

// Members are built in declaration order, so chain already has its base address when SetUp edits
// the endpoints.
class CodeExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints.edit([&](core::Endpoints& t) { t.microsoftLogin = chain.base(); });
  }
  fakes::FakeMsChain chain;
  fakes::EndpointsOverride endpoints;
};

// The exchange is one form POST whose redirect_uri and scope match the authorize address exactly.
// It sends no User-Agent, unlike the Telegram request in its own test.
TEST_F(CodeExchangeTest, SendsTheFormAndReadsTheTokens) {
  auto tokens = exchange_microsoft_code(core::microsoft_http_client(), chain.account().code);
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, "ms-access-1");
  EXPECT_EQ(tokens->refresh_token, "ms-refresh-1");
  auto log = chain.server().requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method + " " + log[0].path, "POST /oauth20_token.srf");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(log[0].body,
            "client_id=00000000402b5328&code=auth-code-1&grant_type=authorization_code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
  EXPECT_EQ(log[0].headers.count("User-Agent"), 0u);
}

// A reply without a text access_token fails with its whole body after "MS token error: ", whatever
// its status. A body that is not JSON fails with a parse error whose tail is not fixed, so only
// its start is compared.
TEST_F(CodeExchangeTest, Errors) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
    bool prefix = false;
  };
  const std::vector<Case> cases = {
      {"refusal object", Reply::json(R"({"error":"invalid_grant","error_description":"bad code"})", 400),
       R"(MS token error: {"error":"invalid_grant","error_description":"bad code"})"},
      {"access token not a text", Reply::json(R"({"access_token":5})"), R"(MS token error: {"access_token":5})"},
      {"a list", Reply::json(R"(["access_token"])"), R"(MS token error: ["access_token"])"},
      {"not json", Reply{.status = 200, .body = "<html/>", .content_type = "text/html"},
       "MS token parse: error decoding response body", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chain.server().on("POST", "/oauth20_token.srf", c.reply);
    auto tokens = exchange_microsoft_code(core::microsoft_http_client(), "code");
    ASSERT_FALSE(tokens);
    if (c.prefix)
      EXPECT_TRUE(tokens.error().starts_with(c.error)) << tokens.error();
    else
      EXPECT_EQ(tokens.error(), c.error);
  }

  // Status 500 does not fail the exchange when access_token is a text, and a null refresh_token
  // reads as an empty string.
  chain.server().on("POST", "/oauth20_token.srf", Reply::json(R"({"access_token":"a","refresh_token":null})", 500));
  auto without_refresh = exchange_microsoft_code(core::microsoft_http_client(), "code");
  ASSERT_TRUE(without_refresh) << without_refresh.error();
  EXPECT_EQ(without_refresh->access_token, "a");
  EXPECT_EQ(without_refresh->refresh_token, "");

  fakes::ClosedPort closed;
  // At a closed port the URL inside the parentheses varies, so only the start of the network error
  // is checked.
  endpoints.edit([&](core::Endpoints& t) { t.microsoftLogin = closed.base(); });
  auto unreachable = exchange_microsoft_code(core::microsoft_http_client(), "code");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("MS token network: error sending request for url (")) << unreachable.error();
}

// A request that carries a code or a token follows no redirect to plain HTTP. The IPv4-mapped
// form of loopback is no secure address, yet it reaches the fake: a redirect wrongly followed
// would be received there.
TEST_F(CodeExchangeTest, ATokenRequestRedirectedToPlainHttpIsRefusedAndSendsNothingThere) {
  const std::string plain = "http://[::ffff:127.0.0.1]:" + std::to_string(chain.server().port()) + "/plain";
  chain.server().on("POST", "/plain", Reply::json(R"({"access_token":"a","refresh_token":"r"})"));
  // 307 keeps the method and body across a redirect, so following it would resend the code to
  // /plain.
  chain.server().on("POST", "/oauth20_token.srf",
                    Reply{.status = 307, .body = "", .headers = {{"Location", plain}}});
  chain.server().on("POST", "/user/authenticate", Reply{.status = 307, .body = "", .headers = {{"Location", plain}}});
  // The Xbox Live step is pointed at the same fake, so it meets the same 307 at
  // /user/authenticate.
  endpoints.edit([&](core::Endpoints& t) { t.xboxUserAuth = chain.base(); });
  const auto client = core::microsoft_http_client();
  struct Case {
    const char* step;
    std::function<std::string()> run;
    std::string prefix;
  } cases[] = {
      {"token", [&] { return exchange_microsoft_code(client, "code").error(); }, "MS token network: "},
      {"Xbox Live", [&] { return login_with_microsoft_token(client, "access", "refresh").error(); }, "XBL auth: "},
  };
  // Both steps share one client and the same refusal text; only the step prefix differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string error = c.run();
    EXPECT_TRUE(error.starts_with(c.prefix + "error sending request for url (")) << error;
    EXPECT_TRUE(error.ends_with("): refused a redirect to a non-secure address")) << error;
  }
  // A zero count at /plain shows that neither request was followed before being refused.
  EXPECT_EQ(chain.server().count("/plain"), 0u);
}

}  // namespace
}  // namespace vexo::accounts
