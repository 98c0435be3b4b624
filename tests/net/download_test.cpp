/*
 * Tests download_file and download_all. download_file fetches one URL to a path unless a file
 * already there matches an optional SHA-1. download_all runs many DownloadItem fetches with a cap
 * on how many requests are in flight, returning one Status per item. The fake server records
 * requests, in-flight counts and connections, so tests check what was requested and how many ran
 * at once. names_in checks that each transfer puts only its target in the folder and leaves no
 * temporary beside it. Failures come back as text that starts with the failed step (HTTP, Read,
 * SHA1, Size, Download or Write) and then the URL or path.
 */
#include "net/download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <set>

#include "fakes/error_text.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "util/digest.hpp"

namespace vexo::net {
namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::Reply;
using fakes::TempDir;

// A 20-second total time-out and a distinctive user agent, which the stale-file test finds on the
// request.
HttpClient test_client() { return HttpClient(HttpClientOptions{.user_agent = "download-test", .timeout = 20s}); }

// Makes a present file, creating its folders first.
void write(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Casting to unsigned char keeps bytes above 127 from reaching toupper as negative values, which
// is undefined.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only the target itself: no temporary file is left beside it.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // With an error code, a missing folder gives an empty set instead of throwing.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

TEST(DownloadFile, PresentFilesThatNeedNoRequest) {
  FakeHttpServer server;
  server.on("GET", "/f", Reply::bytes("fresh"));
  TempDir dir;
  const std::string old = "old bytes";
  // Each case is a present file that must be left as it is: with no digest any content counts, an
  // empty digest counts as none, and the digest's letter case does not matter.
  struct Case {
    const char* label;
    std::string content;
    std::optional<std::string> sha1;
  } cases[] = {
      {"no digest, empty file", "", std::nullopt},
      {"no digest, any content", old, std::nullopt},
      {"empty digest counts as none", old, std::string()},
      {"digest in upper case", old, upper(sha1_hex(old))},
      {"digest in lower case", old, sha1_hex(old)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto path = dir / "present.bin";
    write(path, c.content);
    // The URL would serve "fresh", so finding c.content afterwards shows nothing was fetched.
    EXPECT_TRUE(download_file(test_client(), server.base() + "/f", path, c.sha1));
    EXPECT_EQ(fakes::read_file(path.string()), c.content);
  }
  // No request at all across the five cases.
  EXPECT_EQ(server.total_requests(), 0u);
}

TEST(DownloadFile, StaleFileIsFetchedAgainAndReplaced) {
  FakeHttpServer server;
  server.on("GET", "/f", Reply::bytes("fresh"));
  TempDir dir;
  auto path = dir / "lib.jar";
  // "stale" does not match the digest of "fresh", so the file is fetched once and replaced.
  write(path, "stale");
  ASSERT_TRUE(download_file(test_client(), server.base() + "/f", path, sha1_hex("fresh")));
  EXPECT_EQ(fakes::read_file(path.string()), "fresh");
  EXPECT_EQ(server.count("/f"), 1u);
  // Only lib.jar remains: the temporary used while fetching is gone.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"lib.jar"});
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "download-test");
}

// A body is written as it arrives, in many pieces for a large one, or in none for an empty one.
TEST(DownloadFile, BodiesOfAnySizeArriveWholeInTheirPlace) {
  // 5 MiB, enough to arrive in many pieces.
  std::string large(5 << 20, '\0');
  // The bytes vary with position, so a piece written out of order, twice or not at all changes the
  // digest.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 7);
  // The empty body checks that a file is still made when no piece is ever written.
  for (const std::string& body : {std::string(), std::string("small"), large}) {
    SCOPED_TRACE(body.size());
    FakeHttpServer server;
    server.on("GET", "/f", Reply::bytes(body));
    TempDir dir;
    auto path = dir / "client.jar";
    ASSERT_TRUE(download_file(test_client(), server.base() + "/f", path, sha1_hex(body)));
    // EXPECT_TRUE on == avoids printing 5 MiB on failure.
    EXPECT_TRUE(fakes::read_file(path.string()) == body);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"client.jar"});
  }
}

TEST(DownloadFile, CreatesMissingParentsAndFollowsRedirects) {
  FakeHttpServer server;
  // The relative Location is resolved against the server's base.
  server.on("GET", "/old", Reply{.status = 302, .body = "", .headers = {{"Location", "/new"}}});
  server.on("GET", "/new", Reply::bytes("moved"));
  TempDir dir;
  // Three folders that do not exist yet; the download must create them all.
  auto path = dir / "a" / "b" / "c" / "file.bin";
  ASSERT_TRUE(download_file(test_client(), server.base() + "/old", path, std::nullopt));
  EXPECT_EQ(fakes::read_file(path.string()), "moved");
}

TEST(DownloadFile, FailureTexts) {
  FakeHttpServer server;
  server.on("GET", "/missing", Reply::status_only(404));
  server.on("GET", "/broken", Reply::status_only(503));
  // cut_mid_body ends the connection partway through the 100000 bytes.
  server.on("GET", "/cut", Reply{.status = 200, .body = std::string(100000, 'x'), .cut_mid_body = true});
  server.on("GET", "/other", Reply::bytes("other bytes"));
  TempDir dir;
  const std::string base = server.base();
  auto file = dir / "target.bin";

  auto missing = download_file(test_client(), base + "/missing", file, std::nullopt);
  ASSERT_FALSE(missing);
  // A status failure reads "HTTP <url>: " followed by the client's own status error text.
  EXPECT_EQ(missing.error(), "HTTP " + base + "/missing: HTTP status client error (404 Not Found) for url (" + base +
                                 "/missing)");

  auto broken = download_file(test_client(), base + "/broken", file, std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "HTTP " + base + "/broken: HTTP status server error (503 Service Unavailable) for url (" +
                                base + "/broken)");

  auto cut = download_file(test_client(), base + "/cut", file, std::nullopt);
  ASSERT_FALSE(cut);
  // Only the prefix is fixed; the rest is the transport's wording.
  EXPECT_TRUE(cut.error().starts_with("Read " + base + "/cut: error reading a body from connection for url (" + base +
                                      "/cut): "))
      << cut.error();

  // Forty 'a's have the length of a hex SHA-1 but are not the digest of "other bytes".
  auto mismatch = download_file(test_client(), base + "/other", file, std::string(40, 'a'));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "SHA1 " + base + "/other: expected " + std::string(40, 'a') + ", received " +
                                  sha1_hex("other bytes"));
  // target.bin never existed, and none of the four failures above left it behind.
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing written by any failure

  // A refused connection: nothing listens on the port any more.
  std::string dead;
  {
    // The server is destroyed at the end of this block, so its port no longer listens.
    FakeHttpServer gone;
    dead = gone.base() + "/x";
  }
  // A refused connection fails at the send step and reads as "Download".
  auto refused = download_file(test_client(), dead, file, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Download " + dead + ": error sending request for url (" + dead + "): "))
      << refused.error();

  auto folder = dir / "a-folder";
  std::filesystem::create_directories(folder);
  // A folder counts as present; with a digest it cannot match, so the write is tried and fails.
  auto unwritable = download_file(test_client(), base + "/other", folder, sha1_hex("other bytes"));
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "Write " + folder.string() + ": " + fakes::system_text("Is a directory (os error 21)", 5));
  // No temporary is left beside the folder after the failed write.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a-folder"});
}

TEST(DownloadFile, FailedRefreshLeavesThePresentFileAsItWas) {
  FakeHttpServer server;
  server.on("GET", "/missing", Reply::status_only(404));
  server.on("GET", "/other", Reply::bytes("not what was asked for"));
  TempDir dir;
  auto path = dir / "lib.jar";
  write(path, "stale");
  // A 404 and a digest mismatch both leave "stale" untouched.
  EXPECT_FALSE(download_file(test_client(), server.base() + "/missing", path, sha1_hex("fresh")));
  EXPECT_FALSE(download_file(test_client(), server.base() + "/other", path, sha1_hex("fresh")));
  EXPECT_EQ(fakes::read_file(path.string()), "stale");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"lib.jar"});
}

TEST(DownloadAll, EmptyListSendsNothing) {
  FakeHttpServer server;
  // With no items nothing is sent, whatever the limit.
  EXPECT_TRUE(download_all(test_client(), {}, 12).empty());
  EXPECT_EQ(server.total_requests(), 0u);
}

TEST(DownloadAll, NeverMoreThanTheLimitInFlightAndOneFailureStopsNothing) {
  // Both limits are below the 30 items, so slots must take several items each.
  for (std::size_t limit : {12u, 16u}) {
    SCOPED_TRACE(limit);
    FakeHttpServer server;
    server.on_prefix("GET", "/lib/", [](const fakes::RecordedRequest& r) {
      // Only item 7 fails.
      if (r.path == "/lib/7") return Reply::status_only(404);
      // The 40 ms delay keeps each request open long enough for others to overlap it.
      return Reply{.status = 200, .body = "body of " + r.path, .content_type = "application/octet-stream",
                   .delay = 40ms};
    });
    TempDir dir;
    std::vector<DownloadItem> items;
    for (int i = 0; i < 30; ++i) {
      std::string path = "/lib/" + std::to_string(i);
      // The expected digest matches what the server returns for that path, so every item except 7
      // passes its check.
      items.push_back({server.base() + path, dir / "libs" / (std::to_string(i) + ".jar"), sha1_hex("body of " + path),
                       i % 2 == 0});
    }
    auto outcomes = download_all(test_client(), items, limit);
    ASSERT_EQ(outcomes.size(), 30u);
    // Exactly one failure, and the other 29 still complete.
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](const Status& s) { return !s; }), 1);
    EXPECT_LE(server.max_in_flight(), static_cast<int>(limit));
    EXPECT_GE(server.max_in_flight(), 2);  // they really overlap
    EXPECT_EQ(server.total_requests(), 30u);
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(std::filesystem::exists(dir / "libs" / (std::to_string(i) + ".jar")), i != 7) << i;
    // 29 names: the failed item left no temporary in the shared folder.
    EXPECT_EQ(names_in(dir / "libs").size(), 29u);
  }
}

TEST(DownloadAll, OutcomesComeInCompletionOrder) {
  FakeHttpServer server;
  // Three failures that end in the reverse of their start order.
  server.on("GET", "/slow", Reply{.status = 404, .body = "", .content_type = "text/plain", .delay = 600ms});
  server.on("GET", "/medium", Reply{.status = 404, .body = "", .content_type = "text/plain", .delay = 300ms});
  server.on("GET", "/fast", Reply::status_only(404));
  TempDir dir;
  const std::string base = server.base();
  // Listed slow, medium, fast; with 12 slots all three start together.
  std::vector<DownloadItem> items{{base + "/slow", dir / "s", std::nullopt, false},
                                  {base + "/medium", dir / "m", std::nullopt, false},
                                  {base + "/fast", dir / "f", std::nullopt, false}};
  auto outcomes = download_all(test_client(), items, 12);
  ASSERT_EQ(outcomes.size(), 3u);
  // Every outcome fails, so the order below can only be seen in the error texts.
  ASSERT_FALSE(outcomes[0]);
  ASSERT_FALSE(outcomes[1]);
  ASSERT_FALSE(outcomes[2]);
  // Index 0 holds the fastest to finish, not the first listed.
  EXPECT_TRUE(outcomes[0].error().starts_with("HTTP " + base + "/fast:"));
  EXPECT_TRUE(outcomes[1].error().starts_with("HTTP " + base + "/medium:"));
  EXPECT_TRUE(outcomes[2].error().starts_with("HTTP " + base + "/slow:"));
}

TEST(DownloadAll, LimitOneRunsOneAfterAnotherInListOrder) {
  FakeHttpServer server;
  server.on_prefix("GET", "/x/", [](const fakes::RecordedRequest&) {
    return Reply{.status = 200, .body = "x", .content_type = "text/plain", .delay = 5ms};
  });
  TempDir dir;
  std::vector<DownloadItem> items;
  for (int i = 0; i < 5; ++i)
    items.push_back({server.base() + "/x/" + std::to_string(i), dir / std::to_string(i), std::nullopt, false});
  // With a limit of 1 there is one slot, so items run one at a time.
  auto outcomes = download_all(test_client(), items, 1);
  EXPECT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(server.max_in_flight(), 1);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  // The requests arrive in the order of the item list.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(requests[i].path, "/x/" + std::to_string(i));
}

TEST(DownloadAll, PresentAndMatchingFilesAreNotRequested) {
  FakeHttpServer server;
  server.on_prefix("GET", "/o/", [](const fakes::RecordedRequest& r) { return Reply::bytes(r.path); });
  TempDir dir;
  write(dir / "good", "/o/good");
  write(dir / "bad", "corrupt");
  write(dir / "nodigest", "anything");
  const std::string base = server.base();
  // good matches and is skipped; bad mismatches and is fetched; nodigest is present and skipped;
  // new is missing and fetched into a folder that does not exist yet.
  std::vector<DownloadItem> items{{base + "/o/good", dir / "good", sha1_hex("/o/good"), false},
                                  {base + "/o/bad", dir / "bad", sha1_hex("/o/bad"), false},
                                  {base + "/o/nodigest", dir / "nodigest", std::nullopt, false},
                                  {base + "/o/new", dir / "sub" / "new", sha1_hex("/o/new"), false}};
  auto outcomes = download_all(test_client(), items, 16);
  ASSERT_EQ(outcomes.size(), 4u);
  for (const auto& o : outcomes) EXPECT_TRUE(o) << o.error();
  // Only bad and new are requested.
  EXPECT_EQ(server.total_requests(), 2u);
  EXPECT_EQ(server.count("/o/bad"), 1u);
  EXPECT_EQ(server.count("/o/new"), 1u);
  EXPECT_EQ(fakes::read_file((dir / "bad").string()), "/o/bad");
  EXPECT_EQ(fakes::read_file((dir / "sub" / "new").string()), "/o/new");
}

TEST(DownloadFile, ARedirectThatCannotBeFollowedGotNoAnswer) {
  FakeHttpServer server;
  TempDir dir;
  // One target is not a web address and the other is a port with nothing listening; both fail at
  // the send step with no file written.
  for (const char* location : {"file:///etc/hostname", "http://127.0.0.1:1/x.jar"}) {
    SCOPED_TRACE(location);
    server.on("GET", "/moved", Reply{.status = 302, .body = "", .headers = {{"Location", location}}});
    const std::string url = server.base() + "/moved";
    auto outcome = download_file(test_client(), url, dir / "x.jar", std::nullopt);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("Download " + url + ": error sending request for url (" + url + "): "))
        << outcome.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "x.jar"));
  }
}

// A client that follows redirects only to secure addresses keeps to that for downloads too. The
// IPv4-mapped form of loopback is not a secure address, yet it still reaches the fake server, so
// a redirect that was wrongly followed would succeed here.
TEST(DownloadFile, ASecureRedirectsClientRefusesAPlainRedirect) {
  FakeHttpServer server;
  server.on("GET", "/file", Reply::bytes("payload"));
  server.on("GET", "/to-plain",
            Reply{.status = 302,
                  .body = "",
                  .headers = {{"Location", "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/file"}}});
  server.on("GET", "/to-loopback", Reply{.status = 302, .body = "", .headers = {{"Location", server.base() + "/file"}}});
  // This client follows redirects only to https or loopback addresses.
  const HttpClient secure(HttpClientOptions{.timeout = 20s, .secure_redirects_only = true});
  TempDir dir;
  const std::string refused_url = server.base() + "/to-plain";
  const std::string refused_text = "Download " + refused_url + ": error sending request for url (" + refused_url +
                                   "): refused a redirect to a non-secure address";

  // A single download and a batch of one fail with the same text.
  auto single = download_file(secure, refused_url, dir / "one.jar", std::nullopt);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), refused_text);
  auto batch = download_all(secure, {{refused_url, dir / "two.jar", std::nullopt, false}}, 16);
  ASSERT_EQ(batch.size(), 1u);
  ASSERT_FALSE(batch[0]);
  EXPECT_EQ(batch[0].error(), refused_text);
  // /file was never requested, so the refusal came before the hop.
  EXPECT_EQ(server.count("/file"), 0u);
  EXPECT_TRUE(names_in(dir.path()).empty());

  // A redirect on loopback is secure and followed; a client without the rule follows both.
  ASSERT_TRUE(download_file(secure, server.base() + "/to-loopback", dir / "three.jar", std::nullopt));
#ifndef _WIN32
  // Wine's sockets reach no IPv4-mapped address, so the plain redirect is followed on Linux only.
  ASSERT_TRUE(download_file(test_client(), refused_url, dir / "four.jar", std::nullopt));
  // The client without the rule followed the mapped-address hop and got the payload.
  EXPECT_EQ(fakes::read_file((dir / "four.jar").string()), "payload");
#endif
}

// A body longer than the file's known size ends the transfer where it passes the size: the
// temporary never holds more than the size, and the failure reads as bytes that do not match.
TEST(DownloadFile, ABodyPastItsSizeStopsAtTheSize) {
  // 256 KiB, the size the file is known to have.
  constexpr std::uint64_t kSize = 256 * 1024;
  const std::string expected(kSize, 'g');
  // 16 × 256 KiB = 4 MiB.
  const std::string bomb(16 * kSize, 'g');  // starts like the real file, then goes on
  FakeHttpServer server;
  // 16 KiB chunks 2 ms apart let the watch thread sample the temporary as it grows; 16 chunks make
  // up the known size.
  server.on("GET", "/lib.jar", Reply{.status = 200, .body = bomb, .content_type = "application/octet-stream",
                                     .chunk_delay = 2ms, .chunk_size = 16 * 1024});
  const std::string url = server.base() + "/lib.jar";
  // Whatever the digest (even the right one of the whole long body), the size is what failed.
  const std::string size_text = "Size " + url + ": expected " + std::to_string(kSize) + " bytes, received more";
  struct Case {
    const char* name;
    std::optional<std::string> sha1;
  } cases[] = {
      {"digest of the file", sha1_hex(expected)},
      {"digest of the long body", sha1_hex(bomb)},
      {"no digest", std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::atomic<bool> done{false};
    std::atomic<std::uintmax_t> largest{0};
    // Polls the folder every millisecond and keeps the largest file size it sees, to catch the
    // temporary mid-transfer.
    std::thread watch([&] {
      while (!done) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
          auto size = std::filesystem::file_size(e.path(), ec);
          // Only this thread writes largest; the main thread reads it after join.
          if (!ec && size > largest) largest = size;
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    // The fifth argument is the known size.
    auto outcome = download_file(test_client(), url, dir / "lib.jar", c.sha1, kSize);
    // done must be set before join, or the loop never ends.
    done = true;
    watch.join();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), size_text);
    // No sample of the temporary was ever larger than the known size.
    EXPECT_LE(largest.load(), kSize);
    // The failed transfer leaves the folder empty.
    EXPECT_TRUE(names_in(dir.path()).empty());
  }

  // A body of exactly its size is the file.
  server.on("GET", "/exact.jar", Reply::bytes(expected));
  TempDir dir;
  ASSERT_TRUE(download_file(test_client(), server.base() + "/exact.jar", dir / "exact.jar", sha1_hex(expected), kSize));
  EXPECT_TRUE(fakes::read_file((dir / "exact.jar").string()) == expected);
  // In a batch, the fifth DownloadItem field is the size; the same long body at url fails there
  // too.
  auto batch = download_all(test_client(), {{url, dir / "batch.jar", sha1_hex(expected), false, kSize}}, 12);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_FALSE(batch[0]);
}

// Each slot keeps its connection from one item to the next.
TEST(DownloadAll, ASlotKeepsItsConnection) {
  FakeHttpServer server;
  server.on_prefix("GET", "/k/", [](const fakes::RecordedRequest& r) { return Reply::bytes(r.path); });
  TempDir dir;
  std::vector<DownloadItem> items;
  for (int i = 0; i < 20; ++i) {
    std::string path = "/k/" + std::to_string(i);
    items.push_back({server.base() + path, dir / std::to_string(i), sha1_hex(path), false});
  }
  // With one slot, all 20 items go out one after another.
  for (const auto& o : download_all(test_client(), items, 1)) EXPECT_TRUE(o) << o.error();
  EXPECT_EQ(server.total_requests(), 20u);
  // All 20 requests went over one connection.
  EXPECT_EQ(server.connections(), 1u);
}

}  // namespace
}  // namespace vexo::net
