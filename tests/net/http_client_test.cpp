#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include "core/endpoints.hpp"
#include "core/http_presets.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"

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
  for (const auto& c : cases) EXPECT_EQ(is_secure_address(c.url), c.secure) << c.url;
}

TEST(FormEncode, EncodesReservedCharacters) {
  EXPECT_EQ(form_encode("a b&c=d/é~"), "a+b%26c%3Dd%2F%C3%A9%7E");
}

class HttpClientTest : public testing::Test {
 protected:
  FakeHttpServer server_;
  HttpClient client_;
};

TEST_F(HttpClientTest, GetsStatusHeadersAndBody) {
  server_.on("GET", "/thing", Reply{.status = 201, .body = R"({"a":1})", .headers = {{"X-Test", "yes"}}});
  auto response = client_.get(server_.base() + "/thing?q=1");
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->header("x-test"), "yes");
  EXPECT_EQ((*response->json_body())["a"], 1);
}

TEST_F(HttpClientTest, PostsJsonAndFormBodies) {
  server_.on("POST", "/json", Reply::json("{}"));
  server_.on("POST", "/form", Reply::json("{}"));
  ASSERT_TRUE(client_.post_json(server_.base() + "/json", json{{"k", "v"}}, {{"Authorization", "Bearer t"}}));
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
  EXPECT_EQ(error.text(), "HTTP status client error (404 Not Found) for url (" + server_.base() + "/missing)");
  EXPECT_EQ(error.text_without_url(), "HTTP status client error (404 Not Found)");
}

TEST_F(HttpClientTest, AnUnreachableHostIsASendError) {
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
  server_.on("GET", "/to-file", Reply{.status = 302, .body = "", .headers = {{"Location", "file:///etc/hostname"}}});
  auto redirected = client_.get(server_.base() + "/to-file");
  // The redirect is refused: curl ends the transfer with an error after the 302 arrived.
  EXPECT_TRUE(!redirected || redirected->body_error);
}

TEST_F(HttpClientTest, ABodyCutMidwayIsABodyError) {
  server_.on("GET", "/cut", Reply{.body = std::string(100000, 'x'), .cut_mid_body = true});
  auto response = client_.get(server_.base() + "/cut");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  ASSERT_TRUE(response->body_error);
  EXPECT_EQ(response->body_error->kind, HttpError::Kind::Body);
  EXPECT_FALSE(response->json_body());
}

TEST_F(HttpClientTest, ABodyThatIsNotJsonIsADecodeError) {
  server_.on("GET", "/html", Reply{.body = "<html>", .content_type = "text/html"});
  auto body = client_.get(server_.base() + "/html")->json_body();
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().text().starts_with("error decoding response body"));
}

TEST_F(HttpClientTest, TheTimeOutIsATotalEvenWhileBytesArrive) {
  // 20 chunks 100 ms apart: every chunk arrives quickly, the whole takes two seconds.
  server_.on("GET", "/slow", Reply{.body = std::string(2000, 'x'), .chunk_delay = 100ms, .chunk_size = 100});
  HttpClient client({.user_agent = std::nullopt, .timeout = 500ms});
  auto response = client.get(server_.base() + "/slow");
  ASSERT_TRUE(response);
  ASSERT_TRUE(response->body_error);
  EXPECT_NE(response->body_error->text().find("timed out"), std::string::npos);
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
  server_.on("POST", "/login", Reply{.status = 307, .body = "", .headers = {{"Location", "http://192.0.2.1:5555/login"}}});
  auto refused = careful.post_json(server_.base() + "/login", json{{"password", "hunter2"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("non-secure"), std::string::npos);

  server_.on("POST", "/moved", Reply{.status = 308, .body = "", .headers = {{"Location", "/login-here"}}});
  server_.on("POST", "/login-here", Reply::json(R"({"ok":true})"));
  auto followed = careful.post_json(server_.base() + "/moved", json{{"password", "p"}}, {{"Authorization", "Bearer t"}});
  ASSERT_TRUE(followed) << followed.error().text();
  EXPECT_EQ(followed->status, 200);
  auto last = server_.requests().back();
  EXPECT_EQ(last.path, "/login-here");
  EXPECT_EQ(last.body, R"({"password":"p"})");
  EXPECT_EQ(last.header("Authorization"), "Bearer t");  // same origin keeps it
}

TEST(HttpPresets, SendTheirUserAgentsAndCarryTheirTimeOuts) {
  FakeHttpServer server;
  fakes::EndpointsOverride endpoints;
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
    server.clear_requests();
    ASSERT_TRUE(c.client.get(server.base() + "/ua"));
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), c.user_agent);
    EXPECT_EQ(c.client.options().timeout, c.timeout);
  }
}

}  // namespace
}  // namespace vexo::net
