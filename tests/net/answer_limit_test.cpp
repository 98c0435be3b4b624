/*
 * Tests the caps on how much of an HTTP answer body is held in memory. gzip_zeros and gzip_of
 * build small compressed replies that decode to a chosen size, so each limit is tested on decoded
 * bytes rather than bytes on the wire. Each core preset client is checked against its limit. Error
 * answers are cut at kErrorBodyLimit whatever the client's own limit, and a body streamed to a
 * BodySink is left for the sink to bound. A body past its limit still gives a response with its
 * status, with the failure held in body_error and json_body reporting TooLarge.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/http_presets.hpp"
#include "fakes/compress.hpp"
#include "fakes/fake_http_server.hpp"
#include "net/http_client.hpp"

namespace vexo::net {
namespace {

using fakes::FakeHttpServer;
using fakes::Reply;

// Made once per size: compressing tens of mebibytes is the slow part of these tests.
const std::string& gzip_zeros(std::size_t decoded_size) {
  // The cache is keyed by decoded size and static, so it lasts the whole run and each size is
  // compressed at most once across tests. try_emplace inserts an empty string only on first use,
  // and fresh says whether it still needs filling.
  static std::map<std::size_t, std::string> made;
  auto [it, fresh] = made.try_emplace(decoded_size);
  if (fresh) it->second = fakes::gzip(std::string(decoded_size, '\0'));
  // The reference points into the map; std::map nodes do not move on later inserts, so it stays
  // valid.
  return it->second;
}

// The Content-Encoding header makes the client decode the body. The status defaults to 200; the
// error-body test passes 503.
Reply gzip_of(std::size_t decoded_size, int status = 200) {
  return Reply{.status = status,
               .body = gzip_zeros(decoded_size),
               .content_type = "application/json",
               .headers = {{"Content-Encoding", "gzip"}}};
}

TEST(SizeText, NamesWholeMebibytesAndKibibytes) {
  // Whole mebibytes print in MiB: 32u << 20 = 33554432 bytes gives "32 MiB".
  EXPECT_EQ(size_text(32u << 20), "32 MiB");
  EXPECT_EQ(size_text(1u << 20), "1 MiB");
  // 64u << 10 = 65536 bytes is a whole number of KiB but not of MiB, so it prints in KiB.
  EXPECT_EQ(size_text(64u << 10), "64 KiB");
  // 1000 is not a multiple of 1024, so it stays in bytes.
  EXPECT_EQ(size_text(1000), "1000 bytes");
  // One byte over 1 MiB is whole in neither unit, so the raw count 1048577 is printed.
  EXPECT_EQ(size_text((1u << 20) + 1), "1048577 bytes");
}

// A small gzip answer that decodes past its kind's limit fails as a read error naming the limit,
// and no more than the limit is ever held.
TEST(AnswerLimits, EachKindRefusesADecodedBodyPastItsLimit) {
  FakeHttpServer server;
  // Each kind pairs the client it uses with the limit it must hit and the words its error uses.
  // The two manifests and the update feed set their limit on the download client; the other kinds
  // rely on the preset's own limit.
  struct Case {
    const char* kind;
    HttpClient client;
    std::uint64_t limit;
    const char* limit_text;
  } cases[] = {
      {"version manifest", core::download_http_client().with_body_limit(core::kJsonBodyLimit), core::kJsonBodyLimit,
       "32 MiB"},
      {"client-mod manifest", core::download_http_client().with_body_limit(core::kJsonBodyLimit),
       core::kJsonBodyLimit, "32 MiB"},
      {"Modrinth search", core::modrinth_http_client(), core::kJsonBodyLimit, "32 MiB"},
      {"account sign-in", core::account_http_client(), core::kJsonBodyLimit, "32 MiB"},
      {"changelog", core::account_http_client(), core::kJsonBodyLimit, "32 MiB"},
      {"Microsoft chain", core::microsoft_http_client(), core::kJsonBodyLimit, "32 MiB"},
      {"update feed", core::download_http_client().with_body_limit(core::kUpdateFeedBodyLimit),
       core::kUpdateFeedBodyLimit, "1 MiB"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // One byte past the decoded limit. The compressed body is small, so only decoding shows that
    // it is too large.
    server.on("GET", "/answer", gzip_of(c.limit + 1));
    const std::string url = server.base() + "/answer";
    // The request itself succeeds: an oversized body is not a send error.
    auto response = c.client.get(url);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 200);
    // At most the limit is kept, never the limit + 1 decoded bytes.
    EXPECT_LE(response->body.size(), c.limit);
    ASSERT_TRUE(response->body_error);
    EXPECT_EQ(response->body_error->text(), "error reading a body from connection for url (" + url +
                                                "): the answer is larger than " + c.limit_text);
    // The partial body is not parsed: the error carries kind TooLarge, not a decode failure.
    auto parsed = response->json_body();
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, HttpError::Kind::TooLarge);
  }
}

TEST(AnswerLimits, ABodyOfExactlyTheLimitIsWhole) {
  FakeHttpServer server;
  const auto client = core::download_http_client().with_body_limit(core::kUpdateFeedBodyLimit);
  // Both the plain body and its gzip form at exactly the limit must arrive whole, so the limit is
  // inclusive.
  for (bool encoded : {false, true}) {
    SCOPED_TRACE(encoded);
    std::string body(core::kUpdateFeedBodyLimit, 'x');
    server.on("GET", "/feed", encoded ? Reply{.body = fakes::gzip(body), .headers = {{"Content-Encoding", "gzip"}}}
                                      : Reply::json(body));
    auto response = client.get(server.base() + "/feed");
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_FALSE(response->body_error);
    // EXPECT_TRUE on == avoids printing a mebibyte of text on failure.
    EXPECT_TRUE(response->body == body);
  }
}

TEST(AnswerLimits, EveryPresetHasALimit) {
  for (const auto& client : {core::account_http_client(), core::modrinth_http_client(), core::download_http_client(),
                             core::microsoft_http_client()})
    EXPECT_TRUE(client.options().body_limit);
  EXPECT_EQ(core::modrinth_http_client().options().body_limit, core::kJsonBodyLimit);
  EXPECT_EQ(core::account_http_client().options().body_limit, core::kJsonBodyLimit);
}

// The body of an error answer is read to its first 64 KiB and no further, however large it is
// (encoded or not), in memory and when the answer was meant for a sink.
TEST(AnswerLimits, AnErrorAnswersBodyIsCut) {
  FakeHttpServer server;
  // 1 MiB, far above the 64 KiB cut named in the comment above.
  const std::string big(1 << 20, 'e');
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {
      {"plain", Reply{.status = 500, .body = big, .content_type = "text/plain"}},
      {"gzip", gzip_of(std::size_t{64} << 20, 503)},
      {"client error", Reply{.status = 404, .body = big, .content_type = "text/plain"}},
  };
  // This client has no limit of its own, so any cut comes from the error-body rule alone.
  const HttpClient client;  // no limit of its own
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/err", c.reply);
    const std::string url = server.base() + "/err";
    auto response = client.get(url);
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, c.reply.status);
    // The body is exactly kErrorBodyLimit bytes, and body_error stays empty: cutting an error body
    // is not a failure.
    EXPECT_EQ(response->body.size(), kErrorBodyLimit);
    EXPECT_FALSE(response->body_error);

    std::string sunk;
    BodySink sink{.write = [&](std::string_view piece) -> Status {
      sunk.append(piece);
      return {};
    }};
    // Even when a sink is given, an error answer's body goes into the response, cut the same way,
    // and nothing reaches the sink.
    auto streamed = client.send(HttpRequest{.url = url}, sink);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->body.size(), kErrorBodyLimit);
    EXPECT_TRUE(sunk.empty());
  }
  // A short error body stays whole.
  server.on("GET", "/err", Reply{.status = 400, .body = R"({"error":"bad"})"});
  // A 400 with a body under the cut is returned unchanged.
  auto small = client.get(server.base() + "/err");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->body, R"({"error":"bad"})");
}

// The memory limit is for answers held in memory: a body streamed to a sink is the sink's to bound.
TEST(AnswerLimits, ASinksBodyIsNotBoundByTheMemoryLimit) {
  FakeHttpServer server;
  // 3 MiB, three times the 1 MiB memory limit set below.
  const std::string body(3 << 20, 'b');
  server.on("GET", "/file", Reply::bytes(body));
  const auto client = HttpClient().with_body_limit(1 << 20);
  std::uint64_t received = 0;
  BodySink sink{.write = [&](std::string_view piece) -> Status {
    received += piece.size();
    return {};
  }};
  // Streamed to the sink, all 3 MiB arrive with no body_error.
  auto response = client.send(HttpRequest{.url = server.base() + "/file"}, sink);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->body_error);
  EXPECT_EQ(received, body.size());

  // The same client reading into memory stops at 1 MiB, and the detail names the limit in its
  // short form.
  auto in_memory = client.get(server.base() + "/file");
  ASSERT_TRUE(in_memory);
  ASSERT_TRUE(in_memory->body_error);
  EXPECT_EQ(in_memory->body_error->detail, "the answer is larger than 1 MiB");
}

}  // namespace
}  // namespace vexo::net
