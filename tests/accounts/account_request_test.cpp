/*
 * Exercises account_request against three fake account-service servers that replace the configured
 * account bases. It checks how the bases are walked in order, which replies end the walk and which
 * fall through, and what error text is left when none answers. The fixture points the endpoint
 * table at the fake service in SetUp. Each test programs per-server replies with on() and then
 * compares per-server request counts. Further tests cover the sent method, headers and body, the
 * rule that credentials go only to https or loopback bases, the shipped base table, and a redirect
 * that would carry a password to plain http.
 */
#include <gtest/gtest.h>

#include "accounts/account_client.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

class AccountRequestTest : public ::testing::Test {
 protected:
  // Every test starts with all three account bases on the fake servers, so requests land there
  // unless a test calls use() again.
  void SetUp() override { use(service.bases()); }
  // Replaces the whole three-entry base list through the override, which lets a test mix fake
  // servers, closed ports and plain-http hosts in a chosen order.
  void use(std::array<std::string, 3> bases) {
    endpoints.edit([&](core::Endpoints& t) { t.accountServiceBases = bases; });
  }
  // Request counts for one path in base order: {1, 1, 0} means the first two bases were asked and
  // the walk stopped before the third.
  std::array<std::size_t, 3> counts(const std::string& path) {
    return {service.server(0).count(path), service.server(1).count(path), service.server(2).count(path)};
  }

  fakes::FakeAccountService service;
  fakes::EndpointsOverride endpoints;
};

// One scenario of the fall-back table; exactly one of result and error is set, and the loop checks
// the answer against whichever is present.
struct FallbackRow {
  const char* name;
  std::vector<Reply> replies;           // one per base
  std::optional<std::string> result;    // compact JSON of the result, or
  std::optional<std::string> error;     // the exact error text
  std::array<std::size_t, 3> asked;     // requests per base
};

TEST_F(AccountRequestTest, FallbackTable) {
  // A 401 whose body is HTML, not JSON; its row shows account_request answering with its own
  // unauthorized object instead of moving on.
  const Reply html401{.status = 401, .body = "<html>no</html>", .content_type = "text/html"};
  // A 500 with an empty list as filler for bases that should fail or never be asked; a list holds
  // neither ok nor error, so it never ends the walk.
  const Reply list500 = Reply::json("[]", 500);
  // Read together, the rows give the rule. Any JSON body with a 2xx status is the answer,
  // including null, text, a list and false. A non-2xx reply ends the walk only when it is an
  // object holding ok or error. A 401 that is not JSON becomes
  // {"error":"unauthorized","ok":false}. Every other reply falls through, and the last failing
  // base's status line, or the unknown-status placeholder, becomes the error.
  const std::vector<FallbackRow> rows = {
      {"200 refusal object ends at the first base", {Reply::json(R"({"ok":false,"error":"banned"})"), list500, list500},
       R"({"ok":false,"error":"banned"})", {}, {1, 0, 0}},
      {"401 HTML answers unauthorized without fall-back", {html401, list500, list500},
       R"({"error":"unauthorized","ok":false})", {}, {1, 0, 0}},
      {"401 JSON with only error is the result", {Reply::json(R"({"error":"expired"})", 401), list500, list500},
       R"({"error":"expired"})", {}, {1, 0, 0}},
      {"500 with ok is the result", {Reply::json(R"({"ok":true,"x":1})", 500), list500, list500},
       R"({"ok":true,"x":1})", {}, {1, 0, 0}},
      {"500 list everywhere fails with the status text", {list500, list500, list500}, {},
       "HTTP 500 Internal Server Error", {1, 1, 1}},
      {"403 object without ok or error falls back", {Reply::json(R"({"detail":"x"})", 403), Reply::json(R"([1])"), list500},
       "[1]", {}, {1, 1, 0}},
      {"200 null is the result", {Reply::json("null"), list500, list500}, "null", {}, {1, 0, 0}},
      {"200 text is the result", {Reply::json(R"("hi")"), list500, list500}, R"("hi")", {}, {1, 0, 0}},
      {"404 number falls back to 200 false", {Reply::json("7", 404), Reply::json("false"), list500}, "false", {}, {1, 1, 0}},
      {"a later base's failure replaces an earlier one",
       {Reply::json(R"({"a":1})", 404), Reply::json("[]", 400), Reply::json("true", 418)}, {},
       "HTTP 418 I'm a teapot", {1, 1, 1}},
      {"a status without a reason phrase", {list500, list500, Reply::json("[]", 599)}, {},
       "HTTP 599 <unknown status code>", {1, 1, 1}},
  };
  // The fake service and its counters live for the whole test, so each row clears the logs and
  // reprograms all three servers first.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (std::size_t i = 0; i < 3; ++i) {
      service.server(i).clear_requests();
      service.server(i).on("GET", "/api/x", row.replies[i]);
    }
    // No token and no body, so no credentials are sent and every base is eligible.
    auto answer = account_request("GET", "/api/x", std::nullopt, std::nullopt);
    if (row.result) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(dump_compact(*answer), *row.result);
    } else {
      // The dump after << is evaluated only when the assertion fails, that is when answer
      // unexpectedly holds a value, so dereferencing it there is sound.
      ASSERT_FALSE(answer.has_value()) << dump_compact(*answer);
      EXPECT_EQ(answer.error(), *row.error);
    }
    // Checked for every row, success or failure, so a row with the right answer that asks an extra
    // base still fails.
    EXPECT_EQ(counts("/api/x"), row.asked);
  }
}

// A body that is not JSON falls through whatever its status, even 200 plain text at the second
// base. The error is the last base's status line followed by the JSON reader's message.
TEST_F(AccountRequestTest, BodyThatIsNotJsonFallsBackWithTheReaderText) {
  service.server(0).on("GET", "/api/x", Reply{.status = 502, .body = "<h1>Bad gateway</h1>", .content_type = "text/html"});
  service.server(1).on("GET", "/api/x", Reply{.status = 200, .body = "not json", .content_type = "text/plain"});
  service.server(2).on("GET", "/api/x", Reply{.status = 502, .body = "<h1>Bad gateway</h1>", .content_type = "text/html"});
  auto answer = account_request("GET", "/api/x", std::nullopt, std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("HTTP 502 Bad Gateway: error decoding response body")) << answer.error();
  EXPECT_EQ(counts("/api/x"), (std::array<std::size_t, 3>{1, 1, 1}));
}

// An error answer is read whole up to the JSON limit: a 70 KB refusal object is the answer and
// no other base is asked. One that is no JSON falls back, and its text quotes little of it.
TEST_F(AccountRequestTest, ALargeErrorObjectIsReadWholeAndTheShownTextIsShort) {
  const std::string reason(70 * 1024, 'r');
  // A 400 object holding ok and error ends the walk at the first base, as in the fall-back table,
  // however long it is.
  service.server(0).on("POST", "/api/big", Reply::json(R"({"ok":false,"error":")" + reason + R"("})", 400));
  auto answer = account_request("POST", "/api/big", std::nullopt, json{{"a", 1}});
  // On failure only the error's length is streamed, which keeps a possibly huge message out of the
  // test log.
  ASSERT_TRUE(answer) << answer.error().size();
  EXPECT_EQ((*answer)["error"], reason);
  EXPECT_EQ(counts("/api/big"), (std::array<std::size_t, 3>{1, 0, 0}));

  // A long string never closed: the reader stops inside it.
  for (std::size_t i = 0; i < 3; ++i)
    service.server(i).on("GET", "/api/broken", Reply::json(R"({"ok":false,"error":")" + reason, 400));
  // The unclosed string makes every base's body unreadable, so all three are tried and the last
  // 400 supplies the status line.
  auto broken = account_request("GET", "/api/broken", std::nullopt, std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("HTTP 400 Bad Request: error decoding response body: ")) << broken.error();
  // The message quotes the reader's text, but the bound of 500 characters shows the 70 KiB body is
  // not copied into it.
  EXPECT_LT(broken.error().size(), 500u);
  EXPECT_EQ(counts("/api/broken"), (std::array<std::size_t, 3>{1, 1, 1}));
}

// A 401 whose connection drops partway through the body is handled like a 401 that is not JSON:
// the synthetic unauthorized object is the answer.
TEST_F(AccountRequestTest, BodyCutOffCountsAsUnreadable) {
  Reply cut = Reply::json(std::string(4096, ' ') + "{}", 401);
  cut.cut_mid_body = true;
  service.server(0).on("GET", "/api/x", cut);
  auto answer = account_request("GET", "/api/x", std::nullopt, std::nullopt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(dump_compact(*answer), R"({"error":"unauthorized","ok":false})");

  // The same cut reply with status 200 counts as a read failure rather than an answer, so the walk
  // ends in an error that starts with the status line.
  Reply cut200 = cut;
  cut200.status = 200;
  for (std::size_t i = 0; i < 3; ++i) service.server(i).on("GET", "/api/y", cut200);
  auto failed = account_request("GET", "/api/y", std::nullopt, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("HTTP 200 OK: ")) << failed.error();
}

// Closed ports at the first and third base. The second answers 204 with no body, which does not
// end the walk, so the third base's send failure, quoting its url, is the final error.
TEST_F(AccountRequestTest, UnreachableBasesEndWithTheLastSendError) {
  fakes::ClosedPort first, third;
  use({first.base(), service.bases()[1], third.base()});
  service.server(1).on("GET", "/api/x", Reply::status_only(204));
  auto answer = account_request("GET", "/api/x", std::nullopt, std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("error sending request for url (" + third.base() + "/api/x)")) << answer.error();
  EXPECT_EQ(service.server(1).count("/api/x"), 1u);
}

// A send failure at the first base is just another fall-through: the second base's ok object
// becomes the answer.
TEST_F(AccountRequestTest, UnreachableFirstBaseFallsBackToTheService) {
  fakes::ClosedPort closed;
  use({closed.base(), service.bases()[1], service.bases()[2]});
  service.server(1).on("GET", "/api/me", Reply::json(R"({"ok":true})"));
  auto answer = account_request("GET", "/api/me", std::nullopt, std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(dump_compact(*answer), R"({"ok":true})");
}

TEST_F(AccountRequestTest, MethodsHeadersAndBody) {
  // Each handler echoes the method the server received, so the loop below can see what
  // account_request sent for each given name.
  for (const auto* method : {"GET", "POST", "DELETE"})
    service.server(0).on(method, "/api/m", [method](const fakes::RecordedRequest&) {
      return Reply::json(dump_compact(json{{"seen", method}}));
    });
  struct Case {
    const char* given;
    const char* sent;
  };
  // Only exact upper-case POST and DELETE are passed on; every other text, including lower case,
  // PUT and the empty string, goes out as GET.
  for (const auto& c : std::vector<Case>{{"POST", "POST"}, {"DELETE", "DELETE"}, {"GET", "GET"}, {"PUT", "GET"},
                                          {"get", "GET"}, {"post", "GET"}, {"", "GET"}}) {
    SCOPED_TRACE(c.given);
    auto answer = account_request(c.given, "/api/m", std::nullopt, std::nullopt);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["seen"], c.sent);
  }

  service.server(0).clear_requests();
  // With a token and a body, the query string stays in the target, the token goes out as a Bearer
  // header, and the body is compact JSON. The keys keep the order given, and é stays as UTF-8
  // text.
  ASSERT_TRUE(account_request("POST", "/api/m?x=1", "tok", json{{"b", 1}, {"a", "é"}}));
  // An empty token is treated like no token, so this request carries no Authorization header.
  ASSERT_TRUE(account_request("GET", "/api/m", "", std::nullopt));
  ASSERT_TRUE(account_request("GET", "/api/m", std::nullopt, std::nullopt));
  auto log = service.server(0).requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].target, "/api/m?x=1");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("User-Agent"), "VexoLauncher/2.0.2");
  EXPECT_EQ(log[0].body, R"({"b":1,"a":"é"})");
  // Without a body, no Content-Type and no body bytes are sent, whether the token is empty or
  // absent.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(log[i].headers.count("Authorization"), 0u);
    EXPECT_EQ(log[i].headers.count("Content-Type"), 0u);
    EXPECT_EQ(log[i].body, "");
  }
}

// base_allowed passes any base when no credentials are sent. With credentials, only https bases
// and plain-http loopback hosts pass.
TEST(AccountBases, CredentialsGoOnlyToSecureBases) {
  struct Case {
    const char* base;
    bool credentials;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{"https://api.example.com", true, true},
                                          {"http://127.0.0.1:5555", true, true},
                                          {"http://localhost:8080", true, true},
                                          {"http://192.0.2.1:5555", true, false},
                                          {"http://api.example.com", true, false},
                                          {"http://192.0.2.1:5555", false, true},
                                          {"https://api.example.com", false, true}}) {
    SCOPED_TRACE(std::string(c.base) + (c.credentials ? " with" : " without"));
    EXPECT_EQ(base_allowed(c.base, c.credentials), c.allowed);
  }
}

// With a token, the plain-http third base is skipped, so the last error comes from the second fake
// base.
TEST_F(AccountRequestTest, TokenOrPasswordSkipsPlainHttpBases) {
  // If the TEST-NET base were tried, its send failure would become the error text.
  use({service.bases()[0], service.bases()[1], "http://192.0.2.1:5555"});
  for (std::size_t i = 0; i < 2; ++i) service.server(i).on("POST", "/api/x", Reply::json("[]", 500));
  auto with_token = account_request("POST", "/api/x", "secret", json::object());
  ASSERT_FALSE(with_token);
  EXPECT_EQ(with_token.error(), "HTTP 500 Internal Server Error");
  // The fifth argument marks the body as holding a password; with no token it filters bases
  // exactly as a token does.
  auto with_password = account_request("POST", "/api/x", std::nullopt, json{{"password", "p"}}, true);
  ASSERT_FALSE(with_password);
  EXPECT_EQ(with_password.error(), "HTTP 500 Internal Server Error");

  // When every base is a plain-http, non-loopback host and a token is given, no base is asked and
  // the result is the fixed text network_error.
  use({"http://192.0.2.1:5555", "http://192.0.2.2:5555", "http://198.51.100.3:5555"});
  auto none_left = account_request("GET", "/api/me", "secret", std::nullopt);
  ASSERT_FALSE(none_left);
  EXPECT_EQ(none_left.error(), "network_error");
}

// Checks the shipped table's shape, not its hosts: an https first base and two plain-http bases
// ending in port 5555.
TEST(AccountBases, ShippedTableIsHttpsThenTwoPlainHttpOnPort5555) {
  const auto& bases = core::default_endpoints().accountServiceBases;
  EXPECT_TRUE(bases[0].starts_with("https://"));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_TRUE(bases[i].starts_with("http://")) << bases[i];
    EXPECT_TRUE(bases[i].ends_with(":5555")) << bases[i];
  }
}

}  // namespace
}  // namespace vexo::accounts

namespace vexo::accounts {
namespace {

// The first base answers the password login with a 307 to a plain-http address. The redirect is
// not followed, the login moves to the second base, and that base's token object is the answer;
// the third is never asked.
TEST_F(AccountRequestTest, APasswordIsNeverCarriedByARedirectToPlainHttp) {
  service.server(0).on("POST", "/api/login",
                       Reply{.status = 307, .body = "", .headers = {{"Location", "http://192.0.2.1:5555/api/login"}}});
  service.server(1).on("POST", "/api/login", Reply::json(R"({"ok":true,"token":"t"})"));
  auto answer = account_request("POST", "/api/login", std::nullopt, json{{"login", "a"}, {"password", "p"}}, true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(dump_compact(*answer), R"({"ok":true,"token":"t"})");  // the refused redirect counts as no answer
  EXPECT_EQ(counts("/api/login"), (std::array<std::size_t, 3>{1, 1, 0}));
}

}  // namespace
}  // namespace vexo::accounts
