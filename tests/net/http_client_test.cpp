/*
 * Tests HttpClient and its helpers. A failure with no answer comes back as an error result of kind
 * Send; an answer whose body then fails comes back as a response with body_error set. Other tests
 * cover request bodies, redirect rules, total and stall time-outs, and streaming into a BodySink
 * or into a DownloadSink fetched through an HttpSession. A fake server scripts the replies and
 * records each request, so tests check both what was sent and what was reported. The core presets
 * are checked for their user agent and time-out, with endpoints overridden so the expected agent
 * text is fixed.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/compress.hpp"
#include "fakes/temp_dir.hpp"
#include "net/download_sink.hpp"
#include "net/http_session.hpp"

namespace vexo::net {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::Reply;

TEST(StatusText, HasTheStandardReasonPhraseOrTheUnknownMarker) {
  struct Case {
    long code;
    const char* text;
  } cases[] = {{200, "200 OK"},
               {404, "404 Not Found"},
               {418, "418 I'm a teapot"},
               {429, "429 Too Many Requests"},
               {502, "502 Bad Gateway"},
               {599, "599 <unknown status code>"},
               {299, "299 <unknown status code>"}};
  // Codes with no standard phrase, such as 599 and 299, get the marker even in the success range.
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

TEST(SecureAddress, HttpsAndLoopbackCountAsSecure) {
  struct Case {
    const char* url;
    bool secure;
  } cases[] = {{"https://example.com/x", true},   {"HTTPS://EXAMPLE.COM", true},
               {"http://127.0.0.1:5555", true},   {"http://127.8.9.1/", true},
               {"http://localhost:80/api", true}, {"http://[::1]:8080/", true},
               {"http://192.0.2.10:5555", false}, {"http://127.0.0.1.example.com/", false},
               {"http://localhost.example/", false}, {"not a url", false}};
  // Secure means https in any letter case, or a loopback host: any 127.x address, localhost or
  // [::1]. A host that only starts with a loopback name is not secure.
  for (const auto& c : cases) EXPECT_EQ(is_secure_address(c.url), c.secure) << c.url;
}

TEST(FormEncode, EncodesReservedCharacters) {
  // A space becomes '+'. &, =, / and ~ are percent-encoded, and so are both UTF-8 bytes of é, in
  // upper-case hex.
  EXPECT_EQ(form_encode("a b&c=d/é~"), "a+b%26c%3Dd%2F%C3%A9%7E");
}

// Each test gets a fresh server and a client with default options.
class HttpClientTest : public testing::Test {
 protected:
  FakeHttpServer server_;
  HttpClient client_;
};

TEST_F(HttpClientTest, GetsStatusHeadersAndBody) {
  server_.on("GET", "/thing", Reply{.status = 201, .body = R"({"a":1})", .headers = {{"X-Test", "yes"}}});
  // The query string does not stop the /thing route from matching.
  auto response = client_.get(server_.base() + "/thing?q=1");
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status, 201);
  // Header lookup ignores case: the header is sent as X-Test and found as x-test.
  EXPECT_EQ(response->header("x-test"), "yes");
  EXPECT_EQ((*response->json_body())["a"], 1);
}

TEST_F(HttpClientTest, PostsJsonAndFormBodies) {
  server_.on("POST", "/json", Reply::json("{}"));
  server_.on("POST", "/form", Reply::json("{}"));
  ASSERT_TRUE(client_.post_json(server_.base() + "/json", json{{"k", "v"}}, {{"Authorization", "Bearer t"}}));
  // "a b" is form-encoded to a+b in the body.
  ASSERT_TRUE(client_.post_form(server_.base() + "/form", {{"grant_type", "refresh_token"}, {"scope", "a b"}}));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"k":"v"})");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer t");
  EXPECT_EQ(requests[1].body, "grant_type=refresh_token&scope=a+b");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, APostWithoutABodySendsAnEmptyOneAndAGetWithABodyStaysAGet) {
  server_.on("POST", "/empty", Reply::json("{}"));
  server_.on("GET", "/get", Reply::json("{}"));
  // A POST with no body still sends Content-Length 0.
  ASSERT_TRUE(client_.send(HttpRequest{.method = "POST", .url = server_.base() + "/empty"}));
  ASSERT_TRUE(client_.send(HttpRequest{.method = "GET", .url = server_.base() + "/get", .body = "x"}));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_EQ(requests[1].method, "GET");
}

TEST_F(HttpClientTest, StatusErrorsNameTheStatusAndTheAddress) {
  server_.on("GET", "/missing", Reply::status_only(404));
  auto response = client_.get(server_.base() + "/missing");
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->success());
  auto error = response->status_error();
  // text() ends with the URL; text_without_url leaves it out.
  EXPECT_EQ(error.text(), "HTTP status client error (404 Not Found) for url (" + server_.base() + "/missing)");
  EXPECT_EQ(error.text_without_url(), "HTTP status client error (404 Not Found)");
}

TEST_F(HttpClientTest, AnUnreachableHostIsASendError) {
  // Port 1 has nothing listening. The path holds a marker so the test can show that
  // text_without_url drops the whole URL, path included.
  std::string url = "http://127.0.0.1:1/secret-token/x";
  auto response = client_.get(url);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::Send);
  EXPECT_TRUE(response.error().text().starts_with("error sending request for url (" + url + ")"));
  EXPECT_EQ(response.error().text_without_url().find("secret-token"), std::string::npos);
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
  auto response = client_.get("file:///etc/hostname");
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::Send);
}

TEST_F(HttpClientTest, ARedirectThatCannotBeFollowedIsARequestWithoutAnAnswer) {
  struct Case {
    const char* location;
    const char* detail;  // empty: curl's own words
  } cases[] = {
      {"file:///etc/hostname", "refused a redirect to a non-web address"},
      {"ftp://127.0.0.1/x", "refused a redirect to a non-web address"},
      {"http://127.0.0.1:1/unreachable", ""},
  };
  // Both the careful client and the plain one refuse a non-web redirect. A web redirect to a dead
  // port fails with the transport's own detail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    server_.on("GET", "/moved", Reply{.status = 302, .body = "moved", .headers = {{"Location", c.location}}});
    for (bool careful : {false, true}) {
      HttpClient client({.secure_redirects_only = careful});
      auto response = client.get(server_.base() + "/moved");
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, HttpError::Kind::Send);
      const std::string prefix = "error sending request for url (" + server_.base() + "/moved): ";
      EXPECT_TRUE(response.error().text().starts_with(prefix)) << response.error().text();
      if (*c.detail) {
        EXPECT_EQ(response.error().detail, c.detail);
      }
    }
  }
  // Each hop redirects to its own path plus one 'x', so the chain never ends.
  server_.on_prefix("GET", "/loop", [&](const fakes::RecordedRequest& r) {
    return Reply{.status = 302, .body = "", .headers = {{"Location", r.path + "x"}}};
  });
  auto looping = client_.get(server_.base() + "/loop");
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error().detail, "too many redirects");
  // The path with ten added x's is requested once, so ten redirects are followed before the client
  // stops.
  EXPECT_EQ(server_.count("/loopxxxxxxxxxx"), 1u);
}

TEST_F(HttpClientTest, ABodyCutMidwayIsABodyError) {
  // The status defaults to 200, so the failure is only in the body.
  server_.on("GET", "/cut", Reply{.body = std::string(100000, 'x'), .cut_mid_body = true});
  auto response = client_.get(server_.base() + "/cut");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  ASSERT_TRUE(response->body_error);
  EXPECT_EQ(response->body_error->kind, HttpError::Kind::Body);
  // json_body fails when body_error is set.
  EXPECT_FALSE(response->json_body());
}

TEST_F(HttpClientTest, ABodyThatIsNotJsonIsADecodeError) {
  server_.on("GET", "/html", Reply{.body = "<html>", .content_type = "text/html"});
  // A 200 HTML answer succeeds as a request, and only json_body fails.
  auto body = client_.get(server_.base() + "/html")->json_body();
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().text().starts_with("error decoding response body"));
}

TEST_F(HttpClientTest, TheTimeOutIsATotalEvenWhileBytesArrive) {
  // 20 chunks 100 ms apart: every chunk arrives quickly, the whole takes two seconds.
  server_.on("GET", "/slow", Reply{.body = std::string(2000, 'x'), .chunk_delay = 100ms, .chunk_size = 100});
  // A total of 500 ms against two seconds of chunks.
  HttpClient client({.user_agent = std::nullopt, .timeout = 500ms});
  auto response = client.get(server_.base() + "/slow");
  // On a loaded machine the time may run out before the head; either way the transfer ends.
  ASSERT_TRUE(!response || response->body_error);
  // The error comes from whichever stage the time ran out in.
  const HttpError& error = response ? *response->body_error : response.error();
  EXPECT_NE(error.text().find("timed out"), std::string::npos) << error.text();
}

TEST_F(HttpClientTest, TheTimeOutCoversEveryRedirectTogether) {
  // Three hops of 300 ms each: each one alone fits in the limit, the request as a whole does not.
  server_.on("GET", "/hop1", Reply{.status = 302, .body = "", .headers = {{"Location", "/hop2"}}, .delay = 300ms});
  server_.on("GET", "/hop2", Reply{.status = 302, .body = "", .headers = {{"Location", "/hop3"}}, .delay = 300ms});
  server_.on("GET", "/hop3", Reply{.body = "end", .delay = 300ms});
  // Each hop takes 300 ms, so the second hop already brings the total past 500 ms.
  HttpClient client({.user_agent = std::nullopt, .timeout = 500ms});
  auto response = client.get(server_.base() + "/hop1");
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().text().find("timed out"), std::string::npos) << response.error().text();
}

TEST_F(HttpClientTest, FollowsRedirects) {
  server_.on("GET", "/old", Reply{.status = 302, .body = "", .headers = {{"Location", "/new"}}});
  server_.on("GET", "/new", Reply::json("\"here\""));
  auto response = client_.get(server_.base() + "/old");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "\"here\"");
}

TEST_F(HttpClientTest, WithSecureRedirectsOnlyAPlainRedirectIsRefusedAndALoopbackOneFollowed) {
  HttpClient careful({.secure_redirects_only = true});
  // A 307 to a plain-HTTP address off loopback is refused.
  server_.on("POST", "/login", Reply{.status = 307, .body = "", .headers = {{"Location", "http://192.0.2.1:5555/login"}}});
  auto refused = careful.post_json(server_.base() + "/login", json{{"password", "hunter2"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("non-secure"), std::string::npos);

  server_.on("POST", "/moved", Reply{.status = 308, .body = "", .headers = {{"Location", "/login-here"}}});
  server_.on("POST", "/login-here", Reply::json(R"({"ok":true})"));
  // A 308 to a relative path stays on loopback and is followed.
  auto followed = careful.post_json(server_.base() + "/moved", json{{"password", "p"}}, {{"Authorization", "Bearer t"}});
  ASSERT_TRUE(followed) << followed.error().text();
  EXPECT_EQ(followed->status, 200);
  auto last = server_.requests().back();
  EXPECT_EQ(last.path, "/login-here");
  // The 308 resends the same method and body.
  EXPECT_EQ(last.body, R"({"password":"p"})");
  EXPECT_EQ(last.header("Authorization"), "Bearer t");  // same origin keeps it
}

TEST_F(HttpClientTest, WithSecureRedirectsOnlyTheIpv4MappedLoopbackFormIsNotSecure) {
  // The form that reaches 127.0.0.1 without being a loopback name: a plain-HTTP hop elsewhere.
  HttpClient careful({.secure_redirects_only = true});
  // The mapped address points at this server's own port, so following it would succeed.
  const std::string mapped = "http://[::ffff:127.0.0.1]:" + std::to_string(server_.port()) + "/pkg";
  server_.on("GET", "/feed", Reply{.status = 301, .body = "", .headers = {{"Location", mapped}}});
  server_.on("GET", "/pkg", Reply::bytes("package"));
  auto refused = careful.get(server_.base() + "/feed");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail, "refused a redirect to a non-secure address");
  EXPECT_EQ(server_.count("/pkg"), 0u);
}

// A sink that keeps what it is given, for the streaming tests.
struct Collected {
  // Each write appends to bytes, and each progress call is kept as a (done, total) pair.
  std::string bytes;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  // The lambdas capture this, so the Collected must outlive the transfer it feeds.
  BodySink sink() {
    return BodySink{.write = [this](std::string_view piece) -> Status {
                      bytes.append(piece);
                      return {};
                    },
                    .progress = [this](std::uint64_t done, std::optional<std::uint64_t> total) {
                      progress.emplace_back(done, total);
                    }};
  }
};

TEST_F(HttpClientTest, ASinkTakesTheBodyPieceByPieceWithProgress) {
  std::string body(4 * 1024 * 1024, '\0');
  // 4 MiB of varied bytes, enough for many pieces and progress calls.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
  server_.on("GET", "/pkg", Reply::bytes(body));
  Collected got;
  auto response = client_.send(HttpRequest{.url = server_.base() + "/pkg"}, got.sink());
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_FALSE(response->body_error);
  // A body given to the sink is not also kept in the response.
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(got.bytes, body);
  ASSERT_GT(got.progress.size(), 1u);
  // The last call reports done equal to total; a plain body announces its length, so total is
  // known.
  EXPECT_EQ(got.progress.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{body.size(), body.size()}));
  EXPECT_LT(got.progress.front().first, body.size());

  // Another status keeps its body in the response, not in the sink.
  server_.on("GET", "/gone", Reply{.status = 410, .body = "gone for good", .content_type = "text/plain"});
  Collected none;
  // A 410 is not success, so its body stays in the response and the sink gets nothing.
  auto gone = client_.send(HttpRequest{.url = server_.base() + "/gone"}, none.sink());
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 410);
  EXPECT_EQ(gone->body, "gone for good");
  EXPECT_TRUE(none.bytes.empty());
}

// The limit of a body that goes to a file is the download's own, counted in decoded bytes.
TEST_F(HttpClientTest, ADownloadLimitCountsDecodedBytes) {
  // 1 MiB.
  const std::uint64_t limit = 1024 * 1024;
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  } cases[] = {
      {"exactly the limit", Reply::bytes(std::string(limit, 'a')), true},
      {"one byte more", Reply::bytes(std::string(limit + 1, 'a')), false},
      // 64 MiB of zeros in a few kilobytes: the compressed length says nothing.
      {"gzip bomb", Reply{.body = fakes::gzip(std::string(64 * limit, '\0')), .content_type = "application/octet-stream",
                          .headers = {{"Content-Encoding", "gzip"}}}, false},
      {"small gzip", Reply{.body = fakes::gzip(std::string(1000, 'z')), .content_type = "application/octet-stream",
                           .headers = {{"Content-Encoding", "gzip"}}}, true},
  };
  fakes::TempDir dir;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("GET", "/pkg", c.reply);
    const auto target = dir / "pkg";
    // Clears the file left by the previous case; remove does nothing if the file is absent.
    std::filesystem::remove(target);
    // The sink writes to target with sync off, and Expect.limit caps the decoded bytes.
    DownloadSink sink(target, {.sync = false}, Expect{.limit = limit});
    std::uint64_t most = 0;
    std::optional<std::uint64_t> announced;
    // Keeps the values of the most recent progress call.
    sink.progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) { most = done, announced = total; };
    // The sink fetches through a session built on the fixture's client.
    HttpSession session(client_);
    auto done = sink.fetch(session, HttpRequest{.url = server_.base() + "/pkg"});
    EXPECT_LE(most, limit) << "nothing past the limit reaches the file";
    if (c.fits) {
      ASSERT_TRUE(done) << done.error().text;
      // The small gzip decodes to 1000 bytes; the exact-limit case gives 1 MiB.
      EXPECT_EQ(std::filesystem::file_size(target), c.name == std::string("small gzip") ? 1000u : limit);
      // An encoded body announces no length of what it decodes to.
      if (c.name == std::string("small gzip")) {
        EXPECT_EQ(announced, std::nullopt);
      }
      continue;
    }
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, DownloadFailure::Kind::TooLarge);
    EXPECT_EQ(done.error().text, "error reading a body from connection for url (" + server_.base() +
                                     "/pkg): the answer is larger than 1 MiB");
    // On failure neither the target nor a temporary stays.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << "no temporary stays";
  }
}

TEST_F(HttpClientTest, ASinkThatCannotWriteEndsTheTransferWithItsError) {
  server_.on("GET", "/pkg", Reply::bytes(std::string(100000, 'p')));
  // Every write fails. The body_error has kind Write, and its text is the sink's text exactly,
  // with no URL added.
  BodySink full{.write = [](std::string_view) -> Status { return fail("No space left on device (os error 28)"); }};
  auto response = client_.send(HttpRequest{.url = server_.base() + "/pkg"}, full);
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->body_error);
  EXPECT_EQ(response->body_error->kind, HttpError::Kind::Write);
  EXPECT_EQ(response->body_error->text(), "No space left on device (os error 28)");
}

TEST_F(HttpClientTest, AStallLimitEndsOnlyATransferThatStopsMoving) {
  // The limit leaves room for a loaded machine's pauses, below curl's own two-second window.
  HttpClient patient({.stall_timeout = 1500ms});
  // Two seconds in all, a piece every 100 ms: never still for long.
  server_.on("GET", "/steady", Reply{.body = std::string(2000, 's'), .chunk_delay = 100ms, .chunk_size = 100});
  Collected steady;
  // 20 chunks of 100 bytes; no gap comes near 1500 ms.
  auto done = patient.send(HttpRequest{.url = server_.base() + "/steady"}, steady.sink());
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_FALSE(done->body_error) << done->body_error->text();
  EXPECT_EQ(steady.bytes.size(), 2000u);

  // Half the body, then nothing for four seconds (curl looks in at least once a second).
  server_.on("GET", "/stalled", Reply{.body = std::string(2000, 's'), .chunk_delay = 4000ms, .chunk_size = 1000});
  Collected stalled;
  // The first 1000 bytes arrive, then a 4-second gap, well past 1500 ms.
  auto cut = patient.send(HttpRequest{.url = server_.base() + "/stalled"}, stalled.sink());
  ASSERT_TRUE(cut);
  ASSERT_TRUE(cut->body_error);
  EXPECT_EQ(cut->body_error->kind, HttpError::Kind::Body);
  // The detail names the stall limit in milliseconds.
  EXPECT_EQ(cut->body_error->detail, "nothing received for 1500 ms");

  // No answer at all.
  server_.on("GET", "/silent", Reply{.body = "late", .delay = 4000ms});
  // A stall before any head arrives is a Send error with no response.
  auto silent = patient.get(server_.base() + "/silent");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, HttpError::Kind::Send);
  EXPECT_EQ(silent.error().detail, "nothing received for 1500 ms");
}

TEST(HttpPresets, SendTheirUserAgentsAndCarryTheirTimeOuts) {
  FakeHttpServer server;
  fakes::EndpointsOverride endpoints;
  // Fixes the web address that appears in one preset's user agent.
  endpoints.edit([](core::Endpoints& t) { t.makerWeb = "https://maker.example.org"; });
  server.on("GET", "/ua", Reply::json("{}"));
  struct Case {
    HttpClient client;
    std::string user_agent;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {core::account_http_client(), "VexoLauncher/2.0.2", 20s},
      {core::modrinth_http_client(), "Vexorellium/VexoLauncher/2.0.0 (https://maker.example.org)", 25s},
      {core::download_http_client(), "VexoLauncher/2.0.0", 120s},
      {core::microsoft_http_client(), "", 25s},
  };
  for (auto& c : cases) {
    // Clears earlier requests so that at(0) is this case's request.
    server.clear_requests();
    ASSERT_TRUE(c.client.get(server.base() + "/ua"));
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), c.user_agent);
    // Each preset carries its own time-out in its options.
    EXPECT_EQ(c.client.options().timeout, c.timeout);
  }
}

}  // namespace
}  // namespace vexo::net

namespace vexo::net {
namespace {

TEST(QuotedBody, CutsLongTextsAtACharacterBoundary) {
  // The cases are: a short text unchanged; exactly kQuotedBodyLimit bytes unchanged; one byte more
  // cut to the limit plus an ellipsis; and "a" followed by two-byte letters. In the last case,
  // with limit L, L − 1 bytes are left after the "a", giving (L − 1) / 2 whole letters. The
  // integer division drops any letter that would not fit whole, so the cut never splits a
  // character.
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"short", "short"},
      {std::string(kQuotedBodyLimit, 'a'), std::string(kQuotedBodyLimit, 'a')},
      {std::string(kQuotedBodyLimit + 1, 'a'), std::string(kQuotedBodyLimit, 'a') + "…"},
      // "я" is two bytes; the limit falls inside the last one that would fit.
      {"a" + std::string() + [] { std::string s; for (std::size_t i = 0; i < kQuotedBodyLimit; ++i) s += "я"; return s; }(),
       "a" + [] { std::string s; for (std::size_t i = 0; i < (kQuotedBodyLimit - 1) / 2; ++i) s += "я"; return s; }() + "…"},
  };
  // The ellipsis is added only when the text was cut.
  for (const auto& c : cases) EXPECT_EQ(quoted_body(c.text), c.quoted);
}

}  // namespace
}  // namespace vexo::net
