/*
 * Tests login_with_microsoft_token, which turns a Microsoft access token into a Minecraft account
 * in four requests: Xbox user authentication, XSTS authorization, Minecraft login with the
 * combined identity token, and the profile fetch. Every chain endpoint points at one fake server,
 * whose request log lets the tests check each body and header in order. An error table covers
 * unreadable bodies, missing or mistyped fields and XSTS error codes step by step. Later tests
 * cover send failures at each step and dashed_uuid formatting.
 */
#include <gtest/gtest.h>

#include "accounts/ms_chain.hpp"
#include "core/http_presets.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"
#include "fakes/fake_ms_chain.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

class MsChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints.edit([&](core::Endpoints& t) {
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = chain.base();
    });
  }
  // Uses the fake account's access token; the refresh token is not sent anywhere and passes
  // through into the result untouched.
  Result<MicrosoftAccount> run(const std::string& refresh = "given-refresh") {
    return login_with_microsoft_token(core::microsoft_http_client(), chain.account().ms_access, refresh);
  }

  fakes::FakeMsChain chain;
  fakes::EndpointsOverride endpoints;
};

TEST_F(MsChainTest, WalksTheFourStepsAndAnswersTheAccount) {
  auto account = run();
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->username, "Steve");
  EXPECT_EQ(account->uuid, "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(account->accessToken, "mc-access-1");
  // The refresh token is the one given to run, not anything the chain returned.
  EXPECT_EQ(account->refreshToken, "given-refresh");
  EXPECT_EQ(dump_compact(to_json(*account)),
            R"({"username":"Steve","uuid":"069a79f4-44e9-4726-a5be-fca90e38aaf5","accessToken":"mc-access-1",)"
            R"("refreshToken":"given-refresh"})");

  auto log = chain.server().requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method + " " + log[0].path, "POST /user/authenticate");
  // The ticket is the raw access token, and the body keys come out in sorted order.
  EXPECT_EQ(log[0].body,
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"ms-access-1","SiteName":"user.auth.xboxlive.com"},)"
            R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].header("x-xbl-contract-version"), "1");
  // No User-Agent is sent on the chain's requests.
  EXPECT_EQ(log[0].headers.count("User-Agent"), 0u);

  EXPECT_EQ(log[1].method + " " + log[1].path, "POST /xsts/authorize");
  EXPECT_EQ(log[1].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-token-1"]},)"
                         R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  EXPECT_EQ(log[1].header("Accept"), "application/json");
  // Only the first step sends the contract-version header.
  EXPECT_EQ(log[1].headers.count("x-xbl-contract-version"), 0u);

  EXPECT_EQ(log[2].method + " " + log[2].path, "POST /authentication/login_with_xbox");
  // The identity token joins the uhs from the first reply and the XSTS token: XBL3.0
  // x=uhs-1;xsts-token-1.
  EXPECT_EQ(log[2].body, R"({"identityToken":"XBL3.0 x=uhs-1;xsts-token-1"})");
  EXPECT_NE(log[2].header("Accept"), "application/json");  // only the client's default

  EXPECT_EQ(log[3].method + " " + log[3].path, "GET /minecraft/profile");
  // The profile is fetched with the Minecraft access token as a Bearer header.
  EXPECT_EQ(log[3].header("Authorization"), "Bearer mc-access-1");
}

TEST_F(MsChainTest, RefreshTokenIsPassedThroughEvenWhenEmpty) {
  auto account = run("");
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->refreshToken, "");
}

// Statuses are ignored: a 400 with a valid body still authenticates, and a 200 profile without a
// name still fails.
TEST_F(MsChainTest, StatusIsNotLookedAt) {
  chain.server().on("POST", "/user/authenticate",
                    Reply::json(R"({"Token":"xbl-token-1","DisplayClaims":{"xui":[{"uhs":"uhs-1"}]}})", 400));
  EXPECT_TRUE(run());
  chain.server().on("GET", "/minecraft/profile", Reply::json(R"({"id":"abc"})", 200));
  auto account = run();
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error(), "На этом аккаунте Microsoft не куплен Minecraft Java Edition");
}

struct ChainRow {
  const char* name;
  const char* method;
  const char* path;
  Reply reply;
  // The parse-failure rows use prefix because the reader's own message follows the step name.
  std::string error;  // exact, or the beginning when `prefix`
  bool prefix = false;
};

TEST_F(MsChainTest, ErrorTable) {
  // HTML with status 200 makes each step's JSON reader fail, giving that step's parse prefix.
  const Reply html{.status = 200, .body = "<html></html>", .content_type = "text/html"};
  const std::string no_xsts = "Ошибка XSTS авторизации";
  // Fields are checked by type: Token, uhs, name and id must be text. At XSTS, a missing Token
  // leads to a check of XErr, even with status 200. XErr picks a specific message only when it is
  // an integer equal to one of two codes; text, fractions, exponents, negatives, other codes and
  // lists all give the generic XSTS error.
  const std::vector<ChainRow> rows = {
      {"xbl not json", "POST", "/user/authenticate", html, "XBL parse: error decoding response body", true},
      {"xbl no token", "POST", "/user/authenticate", Reply::json(R"({"DisplayClaims":{"xui":[{"uhs":"u"}]}})"),
       "Ошибка Xbox Live (проверьте аккаунт Microsoft)"},
      {"xbl token not a text", "POST", "/user/authenticate", Reply::json(R"({"Token":5})"),
       "Ошибка Xbox Live (проверьте аккаунт Microsoft)"},
      {"xbl answer a list", "POST", "/user/authenticate", Reply::json("[]"),
       "Ошибка Xbox Live (проверьте аккаунт Microsoft)"},
      {"xbl empty xui", "POST", "/user/authenticate", Reply::json(R"({"Token":"t","DisplayClaims":{"xui":[]}})"),
       "Не получен UHS от Xbox Live"},
      {"xbl no claims", "POST", "/user/authenticate", Reply::json(R"({"Token":"t"})"), "Не получен UHS от Xbox Live"},
      {"xbl uhs not a text", "POST", "/user/authenticate",
       Reply::json(R"({"Token":"t","DisplayClaims":{"xui":[{"uhs":1}]}})"), "Не получен UHS от Xbox Live"},
      {"xsts not json", "POST", "/xsts/authorize", html, "XSTS parse: error decoding response body", true},
      {"xsts no xbox profile", "POST", "/xsts/authorize", Reply::json(R"({"XErr":2148916233})", 401),
       "На этом аккаунте Microsoft нет Xbox профиля"},
      {"xsts child account", "POST", "/xsts/authorize", Reply::json(R"({"XErr":2148916238})", 401),
       "Детский аккаунт Microsoft требует разрешения семьи"},
      {"xsts code as text", "POST", "/xsts/authorize", Reply::json(R"({"XErr":"2148916233"})", 401), no_xsts},
      {"xsts code as fraction", "POST", "/xsts/authorize", Reply::json(R"({"XErr":2148916233.0})", 401), no_xsts},
      {"xsts code with exponent", "POST", "/xsts/authorize", Reply::json(R"({"XErr":2.148916233e9})", 401), no_xsts},
      {"xsts negative code", "POST", "/xsts/authorize", Reply::json(R"({"XErr":-2148916233})", 401), no_xsts},
      {"xsts other code", "POST", "/xsts/authorize", Reply::json(R"({"XErr":2148916235})", 401), no_xsts},
      {"xsts no code", "POST", "/xsts/authorize", Reply::json(R"({"Message":"no"})", 401), no_xsts},
      {"xsts list", "POST", "/xsts/authorize", Reply::json("[2148916233]", 401), no_xsts},
      {"xsts token not a text", "POST", "/xsts/authorize", Reply::json(R"({"Token":null,"XErr":2148916238})"),
       "Детский аккаунт Microsoft требует разрешения семьи"},
      {"mc not json", "POST", "/authentication/login_with_xbox", html, "MC login parse: error decoding response body",
       true},
      {"mc no token", "POST", "/authentication/login_with_xbox", Reply::json(R"({"token":"x"})"),
       "Не удалось получить токен Minecraft"},
      {"profile not json", "GET", "/minecraft/profile", html, "MC profile parse: error decoding response body", true},
      {"profile without name", "GET", "/minecraft/profile", Reply::json(R"({"error":"NOT_FOUND"})", 404),
       "На этом аккаунте Microsoft не куплен Minecraft Java Edition"},
      {"profile name before id", "GET", "/minecraft/profile", Reply::json(R"({"name":1,"id":2})"),
       "На этом аккаунте Microsoft не куплен Minecraft Java Edition"},
      {"profile id a number", "GET", "/minecraft/profile", Reply::json(R"({"name":"Steve","id":42})"),
       "Не получен UUID профиля Minecraft"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh chain per row, so the one route a row overrides sits beside routes that answer
    // normally.
    fakes::FakeMsChain fresh;
    endpoints.edit([&](core::Endpoints& t) {
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = fresh.base();
    });
    fresh.server().on(row.method, row.path, row.reply);
    auto account = login_with_microsoft_token(core::microsoft_http_client(), fresh.account().ms_access, "r");
    ASSERT_FALSE(account);
    if (row.prefix)
      EXPECT_TRUE(account.error().starts_with(row.error)) << account.error();
    else
      EXPECT_EQ(account.error(), row.error);
  }
}

TEST_F(MsChainTest, NoAnswerAtEachStep) {
  fakes::ClosedPort closed;
  struct Case {
    // A pointer to member lets one loop break a single endpoint at a time.
    std::string core::Endpoints::*member;
    const char* prefix;
  };
  for (const auto& c : std::vector<Case>{{&core::Endpoints::xboxUserAuth, "XBL auth: error sending request for url ("},
                                          {&core::Endpoints::xsts, "XSTS auth: error sending request for url ("},
                                          {&core::Endpoints::minecraftServices,
                                           "MC login: error sending request for url ("}}) {
    SCOPED_TRACE(c.prefix);
    // Calling SetUp again points every endpoint back at the fake before the next one is broken.
    SetUp();
    endpoints.edit([&](core::Endpoints& t) { t.*c.member = closed.base(); });
    auto account = run();
    ASSERT_FALSE(account);
    EXPECT_TRUE(account.error().starts_with(c.prefix)) << account.error();
  }

  // The profile shares its host with the Minecraft login, so its silence is a time-out. Only the
  // step under test runs with the short limit; the steps before it are not part of it.
  SetUp();
  Reply slow = Reply::json(R"({"name":"Steve","id":"x"})");
  slow.delay = std::chrono::milliseconds(3000);
  chain.server().on("GET", "/minecraft/profile", slow);
  // A 200 ms time-out and no User-Agent. The 3000 ms delay outlasts the time-out, so the profile
  // step reports a send error.
  net::HttpClient impatient({.user_agent = std::nullopt, .timeout = std::chrono::milliseconds(200)});
  auto account = minecraft_profile_account(impatient, "mc-token", "r");
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().starts_with("MC profile: error sending request for url (")) << account.error();
}

// dashed_uuid keeps only the hex digits, in their own case, and dashes them 8-4-4-4-12 when
// exactly 32 remain. Otherwise, as with 31 or 33 digits or not-an-id, it returns the input
// unchanged.
TEST(DashedUuid, Table) {
  struct Case {
    const char* id;
    const char* dashed;
  };
  for (const auto& c : std::vector<Case>{
           {"069a79f444e94726a5befca90e38aaf5", "069a79f4-44e9-4726-a5be-fca90e38aaf5"},
           {"069a79f4-44e9-4726-a5be-fca90e38aaf5", "069a79f4-44e9-4726-a5be-fca90e38aaf5"},
           {"069A79f444E94726a5BEfca90e38aAF5", "069A79f4-44E9-4726-a5BE-fca90e38aAF5"},
           {"069a79f444e94726a5befca90e38aaf", "069a79f444e94726a5befca90e38aaf"},
           {"069a79f444e94726a5befca90e38aaf50", "069a79f444e94726a5befca90e38aaf50"},
           {"{069a79f4_44e9 4726:a5be.fca90e38aaf5}", "069a79f4-44e9-4726-a5be-fca90e38aaf5"},
           {"zz069a79f444e94726a5befca90e38aaf5", "069a79f4-44e9-4726-a5be-fca90e38aaf5"},
           {"", ""},
           {"not-an-id", "not-an-id"},
       }) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(dashed_uuid(c.id), c.dashed);
  }
}

}  // namespace
}  // namespace vexo::accounts
