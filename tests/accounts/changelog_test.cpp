/*
 * Tests fetch_changelog, which asks the download mirror bases in order for changelog.json and
 * returns the first JSON body sent with a 2xx status. The fixture swaps the mirror table through
 * an override and counts hits per fake mirror. Two closed ports give unreachable bases. When
 * nothing answers, the error is "failed" if every mirror replied, or "Failed " plus the address of
 * the last unreachable mirror.
 */
#include <gtest/gtest.h>

#include "accounts/commands.hpp"
#include "accounts/mirrors.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"
#include "fakes/fake_mirrors.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

class ChangelogTest : public ::testing::Test {
 protected:
  void use(std::array<std::string, 3> bases) {
    endpoints.edit([&](core::Endpoints& t) { t.downloadMirrorBases = bases; });
  }
  // A closed-port base never reaches a fake mirror, so its slot stays 0.
  std::array<std::size_t, 3> asked() {
    std::array<std::size_t, 3> n{};
    for (std::size_t i = 0; i < 3; ++i) n[i] = mirrors.server(i).count("/dl/changelog.json");
    return n;
  }

  fakes::FakeMirrors mirrors;
  fakes::ClosedPort closed1, closed3;
  fakes::EndpointsOverride endpoints;
};

TEST_F(ChangelogTest, FirstJsonAnswerWins) {
  use(mirrors.bases());
  mirrors.serve_changelog(0, Reply::json(fakes::FakeMirrors::sample_changelog()));
  // The second mirror's reply is also valid JSON; the counts prove it is never asked once the
  // first answers.
  mirrors.serve_changelog(1, Reply::json("[]"));
  auto changelog = fetch_changelog();
  ASSERT_TRUE(changelog) << changelog.error();
  EXPECT_EQ(dump_compact(*changelog), fakes::FakeMirrors::sample_changelog());
  EXPECT_EQ(asked(), (std::array<std::size_t, 3>{1, 0, 0}));
  auto log = mirrors.server(0).requests();
  EXPECT_EQ(log[0].header("User-Agent"), "VexoLauncher/2.0.2");
}

// Any JSON value passes; the body is returned as is with no check of its shape.
TEST_F(ChangelogTest, AnyJsonValueIsAnswered) {
  use(mirrors.bases());
  mirrors.serve_changelog(0, Reply::json(R"({"version":"2.0.2"})"));
  auto changelog = fetch_changelog();
  ASSERT_TRUE(changelog) << changelog.error();
  EXPECT_EQ(dump_compact(*changelog), R"({"version":"2.0.2"})");
}

TEST_F(ChangelogTest, FallbackOrderAndLastError) {
  const Reply html{.status = 200, .body = "<html>maintenance</html>", .content_type = "text/html"};
  struct Row {
    const char* name;
    std::array<int, 3> reachable;  // 1 reachable, 0 closed port
    std::array<Reply, 3> replies;
    std::optional<std::string> result;
    std::string error;  // "failed", or "Failed " + the named mirror's address
    int error_mirror = -1;
    std::array<std::size_t, 3> asked;
  };
  const std::vector<Row> rows = {
      {"404, html, 500 fail with failed", {1, 1, 1},
       {Reply::status_only(404), html, Reply::json("[]", 500)}, {}, "failed", -1, {1, 1, 1}},
      {"unreachable then 404s name the first", {0, 1, 1},
       {Reply::status_only(404), Reply::status_only(404), Reply::status_only(404)}, {}, "Failed ", 0, {0, 1, 1}},
      {"unreachable, 503, unreachable name the third", {0, 1, 0},
       {Reply::status_only(404), Reply::status_only(503), Reply::status_only(404)}, {}, "Failed ", 2, {0, 1, 0}},
      {"a JSON error status is skipped", {1, 1, 1},
       {Reply::json("[1]", 404), Reply::json("[2]", 201), Reply::json("[3]")}, "[2]", "", -1, {1, 1, 0}},
      {"unreachable first, second serves", {0, 1, 1},
       {Reply::status_only(404), Reply::json("[]"), Reply::json("[3]")}, "[]", "", -1, {0, 1, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::array<std::string, 3> bases = mirrors.bases();
    // Unreachable bases keep the /dl suffix, so the expected text built from bases below matches
    // the address actually tried.
    if (!row.reachable[0]) bases[0] = closed1.base() + "/dl";
    if (!row.reachable[2]) bases[2] = closed3.base() + "/dl";
    use(bases);
    for (std::size_t i = 0; i < 3; ++i) {
      mirrors.server(i).clear_requests();
      mirrors.serve_changelog(i, row.replies[i]);
    }
    auto changelog = fetch_changelog();
    if (row.result) {
      ASSERT_TRUE(changelog) << changelog.error();
      EXPECT_EQ(dump_compact(*changelog), *row.result);
    } else {
      ASSERT_FALSE(changelog);
      std::string expected = row.error;
      // The named address is the mirror's base plus /changelog.json.
      if (row.error_mirror >= 0) expected += bases[row.error_mirror] + "/changelog.json";
      EXPECT_EQ(changelog.error(), expected);
    }
    EXPECT_EQ(asked(), row.asked);
  }
}

// download_mirror_bases returns the overridden table verbatim, even entries that are not urls;
// every shipped entry ends in /dl and the first uses https.
TEST(DownloadMirrors, ComeFromTheTable) {
  fakes::EndpointsOverride endpoints;
  endpoints.edit([](core::Endpoints& t) { t.downloadMirrorBases = {"http://127.0.0.1:1/dl", "b", "c"}; });
  EXPECT_EQ(download_mirror_bases(), (std::array<std::string, 3>{"http://127.0.0.1:1/dl", "b", "c"}));
  const auto& shipped = core::default_endpoints().downloadMirrorBases;
  EXPECT_TRUE(shipped[0].starts_with("https://"));
  for (const auto& base : shipped) EXPECT_TRUE(base.ends_with("/dl")) << base;
}

}  // namespace
}  // namespace vexo::accounts
