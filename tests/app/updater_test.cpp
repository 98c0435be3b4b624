// The updater: semantic versions, the release feed, minisign signatures (made by minisign
// itself) and the download and installation against a fake feed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "app/plugin.hpp"
#include "app/update/package_check.hpp"
#include "app/update/semver.hpp"
#include "app/updater.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/compress.hpp"
#include "fakes/temp_dir.hpp"
#include "minisign_keys.hpp"
#include "platform/updater.hpp"

namespace {

using namespace vexo;
using update::compare_semver;
using update::parse_semver;

// Each good text follows the semantic-version grammar. The bad ones each break one rule: fewer or
// more than three parts, a prefix, a leading zero in a number or in a numeric pre-release part, an
// empty pre-release, build or dotted part, blanks at either end, a sign, letters where numbers
// belong, or a non-ASCII character.
TEST(SemVer, ParsesOnlySemanticVersions) {
  for (const char* good : {"2.0.2", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85"})
    EXPECT_TRUE(parse_semver(good)) << good;
  for (const char* bad : {"", "2", "2.0", "2.0.2.1", "v2.0.3", "01.0.0", "1.02.0", "1.0.0-", "1.0.0-01",
                          "1.0.0+", "1.0.0-alpha..1", "a.b.c", " 2.0.2", "2.0.2 ", "-1.0.0", "1.0.0-é"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  // One version with both a pre-release and build metadata shows how the parts are split: dots
  // divide the pre-release into its identifiers, and the build text after "+" is kept whole.
  auto v = parse_semver("3.4.5-rc.1+linux");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 3u);
  EXPECT_EQ(v->minor, 4u);
  EXPECT_EQ(v->patch, 5u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "linux");
  // A refused parse carries the input in quotes inside the message, so callers can report it
  // without adding their own wording.
  EXPECT_EQ(parse_semver("2.0").error(), "\"2.0\" is not a semantic version");
}

TEST(SemVer, OrdersAsTheStandardDoes) {
  // Each one precedes the next.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.2", "2.0.3-beta", "2.0.3", "2.0.10",
                             "2.1.0", "10.0.0"};
  // Only neighbours are compared, each in both directions, so the test needs no table of every
  // pair. Fourteen entries give thirteen pairs.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_semver(ascending[i]), b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(compare_semver(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in ordering, so these two compare equal.
  EXPECT_TRUE(compare_semver(*parse_semver("2.0.2+build.7"), *parse_semver("2.0.2")) == 0);
}

// A well-formed feed whose default platforms hold a single linux-x86_64 package. Tests pass other
// platforms to build broken or partial feeds.
json feed(const std::string& version, const json& platforms = json{{"linux-x86_64", {{"url", "https://x/p"}, {"signature", "s"}}}}) {
  return json{{"version", version}, {"notes", "Fixes"}, {"pub_date", "2026-12-01T10:00:00Z"}, {"platforms", platforms}};
}

// The running version is 2.0.2 throughout. 2.0.3-beta.1 is offered because a pre-release of a
// higher patch still ranks above 2.0.2. 2.0.2-rc.1 ranks below it, and 2.0.2+rebuild is equal to
// it, so neither is offered.
TEST(ReleaseFeed, OffersOnlyANewerVersion) {
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"2.0.3", true},  {"2.1.0", true},  {"3.0.0", true},   {"2.0.3-beta.1", true},
               {"2.0.2", false}, {"2.0.1", false}, {"1.9.9", false}, {"2.0.2-rc.1", false}, {"2.0.2+rebuild", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto parsed = update::read_release_feed(feed(c.version));
    ASSERT_TRUE(parsed) << parsed.error();
    // offer_from_feed has two layers. The outer expected fails on a broken feed, and the inner
    // optional is empty when nothing newer is available.
    auto offer = update::offer_from_feed(*parsed, "2.0.2", "linux-x86_64");
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_EQ(offer->has_value(), c.offered);
    if (c.offered) {
      EXPECT_EQ((*offer)->version, c.version);
      EXPECT_EQ((*offer)->notes, "Fixes");
      EXPECT_EQ((*offer)->pub_date, "2026-12-01T10:00:00Z");
      EXPECT_EQ((*offer)->package.url, "https://x/p");
      EXPECT_EQ((*offer)->package.signature, "s");
    }
  }
}

// Each document breaks exactly one rule, and the message names the first field that fails. A
// document with no `version` and one with no `platforms` show that both are required, while
// `notes` is only checked when it is present.
TEST(ReleaseFeed, RejectsBrokenDocuments) {
  struct Case {
    json document;
    std::string error;
  } cases[] = {
      {json::array(), "release feed: expected a JSON object"},
      {json{{"platforms", json::object()}}, "release feed: `version` must be a text"},
      {json{{"version", "2.0.3"}}, "release feed: `platforms` must be an object"},
      {json{{"version", "2.0.3"}, {"notes", 5}, {"platforms", json::object()}}, "release feed: `notes` must be a text"},
      {json{{"version", "2.0.3"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}},
       "release feed: platform linux-x86_64 needs a `url` and a `signature` text"},
  };
  for (const auto& c : cases) {
    auto parsed = update::read_release_feed(c.document);
    ASSERT_FALSE(parsed) << c.document.dump();
    EXPECT_EQ(parsed.error(), c.error);
  }
  // read_release_feed accepts "2.1" because it only checks that `version` is a text. The
  // semantic-version check happens in offer_from_feed, which then reports the quoted value.
  auto bad_version = update::offer_from_feed(*update::read_release_feed(feed("2.1")), "2.0.2", "linux-x86_64");
  ASSERT_FALSE(bad_version);
  EXPECT_EQ(bad_version.error(), "release feed: \"2.1\" is not a semantic version");
  // The default feed lists only linux-x86_64, so asking for another platform is an error rather
  // than an empty offer.
  auto other_platform = update::offer_from_feed(*update::read_release_feed(feed("2.0.3")), "2.0.2", "windows-x86_64");
  ASSERT_FALSE(other_platform);
  EXPECT_EQ(other_platform.error(), "release feed: version 2.0.3 has no package for windows-x86_64");
}

class Minisign : public ::testing::Test {
 protected:
  // Every test of this fixture needs a working key pair. Failing here stops the test before any
  // signing is attempted.
  void SetUp() override { ASSERT_TRUE(key_.ok()) << "minisign could not make a key pair"; }
  signing::MinisignKey key_;
  // The explicit length of 27 keeps bytes a plain C string would lose. It covers the 26 written
  // bytes, including the embedded \0, \1 and \2, plus the literal's closing null. Splitting "\x7f"
  // from "ELF" stops the hex escape from swallowing the letters that follow.
  const std::string package_ = std::string("\x7f" "ELF new launcher build\0\1\2", 27);
};

// Both minisign algorithms are covered. With legacy true the key signs the data directly ("Ed");
// otherwise it signs a hash of the data ("ED").
TEST_F(Minisign, VerifiesBothSignatureForms) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    // sign gives the encoded form that a feed carries. signature_text gives the signature file's
    // own lines.
    std::string signature = key_.sign(package_, legacy);
    ASSERT_FALSE(signature.empty());
    auto verified = update::verify_minisign(package_, signature, key_.public_key());
    EXPECT_TRUE(verified) << verified.error();
    // The signature file's own text is accepted as well.
    EXPECT_TRUE(update::verify_minisign(package_, key_.signature_text(package_, legacy), key_.public_key()));
  }
}

// The signature stays fixed while the data varies in three ways: one bit flipped at byte 5, one
// byte appended, and the first byte dropped. Every variant must get the same message.
TEST_F(Minisign, RefusesATamperedPackage) {
  for (bool legacy : {false, true}) {
    std::string signature = key_.sign(package_, legacy);
    std::string tampered = package_;
    tampered[5] ^= 1;
    for (const std::string& data : {tampered, package_ + "x", package_.substr(1)}) {
      auto verified = update::verify_minisign(data, signature, key_.public_key());
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(),
                "the update package does not match its signature: it was changed or not signed with the configured key");
    }
  }
}

TEST_F(Minisign, RefusesAnotherKeyAndDamagedSignatures) {
  signing::MinisignKey other;
  ASSERT_TRUE(other.ok());
  // A signature made by another key is refused on the key id before any cryptography runs. That is
  // why this message names the signing key and differs from the mismatch message.
  auto foreign = update::verify_minisign(package_, other.sign(package_), key_.public_key());
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().starts_with("the update was signed with key ")) << foreign.error();

  // A changed trusted comment breaks the global signature.
  std::string text = key_.signature_text(package_);
  // 34 is the length of "trusted comment: vexo test package". The replacement has the same length
  // and changes only the final letter's case, so only the trusted comment differs and the global
  // signature over it must fail.
  auto at = text.find("trusted comment: vexo test package");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 34, "trusted comment: vexo test packagE");
  // Here the edited file text is base64-encoded before verifying. Elsewhere it is passed as plain
  // text, so both forms are exercised.
  auto comment = update::verify_minisign(package_, signing::base64(text), key_.public_key());
  ASSERT_FALSE(comment);
  EXPECT_EQ(comment.error(), "the trusted comment of the update signature does not match its signature");

  // An empty text, a text that is not base64, and a base64 text of a single line are all refused
  // without a crash. The last line of the test does the same for a public key that is not a key
  // file.
  for (const std::string& garbage : {std::string(""), std::string("%%%"), signing::base64("one line only\n")})
    EXPECT_FALSE(update::verify_minisign(package_, garbage, key_.public_key())) << garbage;
  EXPECT_FALSE(update::verify_minisign(package_, key_.sign(package_), signing::base64("not a key\n")));
}

// Decodes with OpenSSL's EVP_DecodeBlock. That function returns whole 3-byte groups, including
// zero bytes produced by "=" padding, or -1 on bad input, which here gives an empty result. The
// loop then drops the trailing zeros the padding added.
std::string unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  while (text.ends_with("=") && !out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// A minisign public key file is a comment line and a key line. The 152 base64 characters decode to
// 113 bytes, padded to 114: the 39-character comment prefix, a 16-character id and a newline make
// 56, and the 56-character key line plus its newline make 57.
TEST(BuildKey, TheConfiguredKeyIsAMinisignPublicKeyFile) {
  std::string key = app::app_context().updater.pubkey;
  ASSERT_EQ(key.size(), 152u);
  std::string file = unbase64(key);
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  std::string id = file.substr(std::string_view("untrusted comment: minisign public key ").size(),
                               newline - std::string_view("untrusted comment: minisign public key ").size());
  EXPECT_EQ(id.size(), 16u);
  std::string key_line = file.substr(newline + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  key_line.pop_back();
  // The key line is 56 base64 characters with no padding, which decode to exactly 56 / 4 × 3 = 42
  // bytes. The first two bytes must name the "Ed" algorithm.
  EXPECT_EQ(key_line.size(), 56u);
  std::string raw = unbase64(key_line);
  EXPECT_EQ(raw.size(), 42u);
  EXPECT_TRUE(raw.starts_with("Ed"));
}

// Each comment has a blank or tab that trimming would remove. Verification has to pass on the
// exact bytes that were signed, so nothing may be trimmed from the trusted comment.
TEST_F(Minisign, TheTrustedCommentIsCheckedOnItsExactBytes) {
  for (bool legacy : {false, true}) {
    for (const char* comment : {"vexo build 2.0.3 ", "vexo build 2.0.3\t", " leading blank"}) {
      SCOPED_TRACE(std::string(legacy ? "Ed" : "ED") + " [" + comment + "]");
      std::string signature = key_.sign(package_, legacy, comment);
      ASSERT_FALSE(signature.empty());
      auto verified = update::verify_minisign(package_, signature, key_.public_key());
      EXPECT_TRUE(verified) << verified.error();
      // With Windows line endings it still verifies: only the ending is removed, not the comment's last blank.
      std::string text = key_.signature_text(package_, legacy, comment);
      std::string crlf;
      // Turns every "\n" into "\r\n" to imitate a signature file saved with Windows line endings.
      for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      EXPECT_TRUE(update::verify_minisign(package_, crlf, key_.public_key()));
    }
  }
  // The blank is part of what was signed: without it the comment does not match.
  std::string text = key_.signature_text(package_, false);
  // Inserting at offset 34 puts a blank after "package", just before the newline. The comment now
  // differs from the signed one by a single trailing blank, and that must be enough to refuse it.
  auto at = text.find("trusted comment: vexo test package\n");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 34, " ");
  auto changed = update::verify_minisign(package_, text, key_.public_key());
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(), "the trusted comment of the update signature does not match its signature");
}

// The same keys go to the C++ parser and to the CMake check, and each case expects both to agree:
// accepting minisign's own key and the build's default, and refusing the rest.
TEST_F(Minisign, KeysAreReadTheSameWayAtConfigureTimeAndAtStartUp) {
  // The key is split into its comment line, newline included, and its key line. From these the
  // cases build files with one of the two lines missing or with a key line that is too short.
  std::string file = unbase64(key_.public_key());
  std::string comment = file.substr(0, file.find('\n') + 1);
  std::string line = file.substr(comment.size());
  struct Case {
    const char* name;
    std::string key;
    bool valid;
  } cases[] = {
      {"minisign's own key", key_.public_key(), true},
      {"the build's default", app::app_context().updater.pubkey, true},
      {"garbage", "garbage", false},
      {"empty", "", false},
      {"base64 of other text", signing::base64("hello\n"), false},
      {"one line only", signing::base64(comment), false},
      {"a short key line", signing::base64(comment + "RWQ=\n"), false},
      {"no comment line", signing::base64(line), false},
      {"a cut base64 text", key_.public_key().substr(0, 100), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(update::parse_minisign_public_key(c.key).has_value(), c.valid);
    // cmake -P runs the check script in script mode with the key given as a -D variable. The
    // single quotes keep the key as one shell word, and an exit status of 0 counts as accepted.
    // Both outputs are discarded so a refused key adds nothing to the test log.
    const std::string command = std::string(VEXO_CMAKE_COMMAND) + " '-DVEXO_UPDATER_PUBKEY=" + c.key + "' -P " +
                                VEXO_PUBKEY_CHECK + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()) == 0, c.valid);
  }
}

// A plugin whose key cannot be read must fail setup, with an error prefixed "updater: ". The final
// setup shows that the same context with a valid key succeeds, so the failures come from the key
// alone.
TEST_F(Minisign, AMalformedKeyFailsStartUp) {
  for (const char* key : {"", "garbage", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo="}) {
    SCOPED_TRACE(key);
    app::AppContext context;
    context.shell.identity.version = "2.0.2";
    context.updater = {{"https://updates.example/dl/latest.json"}, key};
    auto plugin = app::updater_plugin();
    auto ready = plugin->setup(context);
    ASSERT_FALSE(ready);
    EXPECT_TRUE(ready.error().starts_with("updater: ")) << ready.error();
  }
  app::AppContext context;
  context.shell.identity.version = "2.0.2";
  context.updater = {{"https://updates.example/dl/latest.json"}, key_.public_key()};
  EXPECT_TRUE(app::updater_plugin()->setup(context));
}

// Counts only the folder's direct entries, hidden ones included. The tests use this to check that
// nothing is left beside the program.
std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Serves a feed that also lists a windows-x86_64 package, so the updater must pick its own
// platform's entry from several.
class UpdaterAgainstFeed : public Minisign {
 protected:
  // An empty package_url points the linux package at this server's /dl/launcher. Tests that need a
  // redirect pass their own URL instead.
  void serve_feed(const std::string& version, const std::string& signature, const std::string& package_url = "") {
    json document = {{"version", version},
                     {"notes", "New cosmetics"},
                     {"pub_date", "2026-12-10T12:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", package_url.empty() ? server_.base() + "/dl/launcher" : package_url}, {"signature", signature}}},
                       {"windows-x86_64", {{"url", server_.base() + "/dl/launcher.exe"}, {"signature", "x"}}}}}};
    server_.on("GET", "/dl/latest.json", fakes::Reply::json(document.dump()));
  }
  // The default size cap is 512ull << 20, that is 512 MiB, far above any package served here. The
  // target path is dir_/vexolauncher, and the running version is 2.0.2.
  app::Updater updater(app::UpdaterLimits limits = {}, std::uint64_t cap = 512ull << 20) {
    auto made = app::Updater::create({{server_.base() + "/dl/latest.json"}, key_.public_key(), cap}, "2.0.2",
                                     dir_ / "vexolauncher", limits);
    // A test cannot go on without one: gtest reports the exception as this test's failure.
    if (!made) throw std::runtime_error("Updater::create: " + made.error());
    return std::move(*made);
  }
  update::UpdateOffer offer(app::Updater& u) {
    auto offered = u.check();
    EXPECT_TRUE(offered && offered->has_value()) << (offered ? "nothing offered" : offered.error());
    // On failure the EXPECT records it and an empty offer is returned, so the calling test
    // continues and its download then fails with its own message.
    return offered && offered->has_value() ? **offered : update::UpdateOffer{};
  }
  fakes::FakeHttpServer server_;
  fakes::TempDir dir_;
};

TEST_F(UpdaterAgainstFeed, DownloadsVerifiesAndInstallsANewerRelease) {
  serve_feed("2.0.3", key_.sign(package_));
  server_.on("GET", "/dl/launcher", fakes::Reply::bytes(package_));
  auto target = dir_ / "vexolauncher";
  // The existing program has mode 0750 so that install can be checked for keeping the mode when it
  // replaces the file.
  signing::write_bytes(target, "old build");
  ASSERT_EQ(::chmod(target.c_str(), 0750), 0);

  auto u = updater();
  auto offer = u.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "2.0.3");
  EXPECT_EQ((*offer)->notes, "New cosmetics");

  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  // The callback receives the bytes received so far and, when known, the total. The test keeps
  // every call and later checks that the last one reports the full size.
  auto package = u.download(**offer, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
    progress.emplace_back(done, total);
  });
  ASSERT_TRUE(package) << package.error();
  // The package waits beside the program, whole, until it is installed.
  std::vector<std::filesystem::path> waiting;
  // A downloaded package is a hidden file in the target's own folder, named with the ".vexo-"
  // prefix. Exactly one such file is expected, and it must hold the package bytes.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.path().filename().string().starts_with(".vexo-")) waiting.push_back(entry.path());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(fakes::read_file(waiting[0].string()), package_);
  EXPECT_EQ(package->size(), package_.size());
  EXPECT_EQ(fakes::read_file(target.string()), "old build");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, package_.size());

  // install takes the package by move. Afterwards the target holds the new bytes with its old 0750
  // mode, and the hidden file is gone, leaving a single entry.
  ASSERT_TRUE(u.install(std::move(*package)));
  EXPECT_EQ(fakes::read_file(target.string()), package_);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  // Nothing is left beside the program.
  EXPECT_EQ(entries_in(dir_.path()), 1u);
}

// One updater installs twice, each time over the file left by the previous install. Each round
// must end with the new build in place and a single file in the folder.
TEST_F(UpdaterAgainstFeed, TwoInstallsInOneRunReplaceTheSameFile) {
  auto target = dir_ / "vexolauncher";
  signing::write_bytes(target, "old build");
  auto u = updater();
  for (const std::string& build : {package_ + "first", package_ + "second"}) {
    serve_feed("2.0.3", key_.sign(build));
    server_.on("GET", "/dl/launcher", fakes::Reply::bytes(build));
    auto package = u.download(offer(u));
    ASSERT_TRUE(package) << package.error();
    ASSERT_TRUE(u.install(std::move(*package)));
    EXPECT_EQ(fakes::read_file(target.string()), build);
    EXPECT_EQ(entries_in(dir_.path()), 1u);
  }
}

TEST_F(UpdaterAgainstFeed, APackageNotInstalledLeavesNothingAndAStaleLeftoverIsRemoved) {
  // What a kill before the rename left two days ago, and another launcher's download in progress.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  auto leftover = dir_ / (".vexo-" + std::to_string(child) + "-0.tmp");
  signing::write_bytes(leftover, std::string(100000, 'x'));
  const auto two_days_ago = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(48));
  // Sets both the access time and the modification time 48 hours back, which makes the "-0" file
  // stale. The "-1" file keeps the current time.
  const timespec times[2] = {{two_days_ago, 0}, {two_days_ago, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), times, 0), 0);
  auto in_progress = dir_ / (".vexo-" + std::to_string(child) + "-1.tmp");
  signing::write_bytes(in_progress, std::string(1000, 'y'));
  signing::write_bytes(dir_ / "vexolauncher", "old build");
  serve_feed("2.0.3", key_.sign(package_));
  server_.on("GET", "/dl/launcher", fakes::Reply::bytes(package_));
  auto u = updater();
  {
    auto package = u.download(offer(u));
    ASSERT_TRUE(package) << package.error();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // Three entries remain: the fresh "-1" file, the old program, and the new package file. The
    // stale "-0" file is removed when the download starts.
    EXPECT_EQ(entries_in(dir_.path()), 3u);
  }
  // Once the package leaves scope without being installed, its file is removed. The other file and
  // the old program are left exactly as they were.
  EXPECT_EQ(entries_in(dir_.path()), 2u);
  EXPECT_EQ(fakes::read_file(in_progress.string()), std::string(1000, 'y'));
  EXPECT_EQ(fakes::read_file((dir_ / "vexolauncher").string()), "old build");
}

// Each feed repeats one key the reader knows, at the top level, inside platforms or inside a
// package entry. The error names that key, and parsing never silently picks one of the two values.
TEST_F(UpdaterAgainstFeed, AFeedWithARepeatedKnownKeyIsRefused) {
  const std::string url = "\"url\": \"" + server_.base() + "/dl/launcher\"";
  const std::string signature = "\"signature\": \"s\"";
  const std::string package = "{" + url + ", " + signature + "}";
  struct Case {
    std::string feed;
    std::string key;
  } cases[] = {
      {R"({"version": "2.0.3", "version": "9.9.9", "platforms": {"linux-x86_64": )" + package + "}}", "version"},
      {R"({"version": "2.0.3", "platforms": {"linux-x86_64": {)" + url + ", " + url + ", " + signature + "}}}", "url"},
      {R"({"version": "2.0.3", "platforms": {"linux-x86_64": {)" + url + ", " + signature + ", " + signature + "}}}",
       "signature"},
      {R"({"version": "2.0.3", "platforms": {}, "platforms": {"linux-x86_64": )" + package + "}}", "platforms"},
      {R"({"version": "2.0.3", "platforms": {"linux-x86_64": )" + package + R"(, "linux-x86_64": )" + package + "}}",
       "linux-x86_64"},
      {R"({"version": "2.0.3", "notes": "a", "notes": "b", "platforms": {"linux-x86_64": )" + package + "}}", "notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    server_.on("GET", "/dl/latest.json", fakes::Reply::json(c.feed));
    auto checked = updater().check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "update check: release feed: `" + c.key + "` appears twice");
  }
  // A key the feed does not know may repeat; the record still reads.
  server_.on("GET", "/dl/latest.json",
             fakes::Reply::json(R"({"version": "2.0.3", "x": 1, "x": 2, "platforms": {"linux-x86_64": )" + package + "}}"));
  auto checked = updater().check();
  ASSERT_TRUE(checked) << checked.error();
  ASSERT_TRUE(checked->has_value());
  EXPECT_EQ((*checked)->version, "2.0.3");
}

// The notes alone are 1024 × 1024 bytes, so the document goes past the 1 MiB limit of 1,048,576
// bytes. In the gzip case the encoded body is much smaller, and it is still refused because the
// size is counted after decoding.
TEST_F(UpdaterAgainstFeed, AFeedPastOneMebibyteIsRefused) {
  json document = {{"version", "2.0.3"},
                   {"notes", std::string(1024 * 1024, 'n')},
                   {"platforms", {{"linux-x86_64", {{"url", server_.base() + "/dl/launcher"}, {"signature", "s"}}}}}};
  // Plain, and gzip-encoded: the limit counts the decoded bytes.
  fakes::Reply plain = fakes::Reply::json(document.dump());
  fakes::Reply encoded = fakes::Reply::json(fakes::gzip(document.dump()));
  encoded.headers.emplace_back("Content-Encoding", "gzip");
  for (const auto& reply : {plain, encoded}) {
    server_.on("GET", "/dl/latest.json", reply);
    auto checked = updater().check();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "update check: the release feed is larger than the limit of 1 MiB");
  }
  // Just under the limit still reads.
  document["notes"] = std::string(1000 * 1000, 'n');
  server_.on("GET", "/dl/latest.json", fakes::Reply::json(document.dump()));
  auto checked = updater().check();
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_TRUE(checked->has_value());
}

TEST_F(UpdaterAgainstFeed, APackageThatDoesNotMatchItsSignatureIsRefusedAndNothingIsLeft) {
  std::string tampered = package_;
  // Flips one bit in the last byte, so the served package has the right length but wrong content.
  tampered.back() ^= 0x40;
  struct Case {
    const char* name;
    std::string signature, served;
  } cases[] = {
      {"a tampered package", key_.sign(package_), tampered},
      // The configured key's id over a signature of other bytes: it passes every check that
      // comes before the download and fails only over the package's own bytes.
      {"a forged legacy signature", key_.sign("other bytes", /*legacy=*/true), package_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_feed("2.0.3", c.signature);
    server_.on("GET", "/dl/launcher", fakes::Reply::bytes(c.served));
    auto u = updater();
    auto package = u.download(offer(u));
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(),
              "update refused: the update package does not match its signature: it was changed or not signed with "
              "the configured key");
    // The fixture wrote no program file in this test, so zero entries means the refused package's
    // file was also removed.
    EXPECT_EQ(entries_in(dir_.path()), 0u);
  }
}

// The verifier is built from the signature and the parsed key first, and the package is checked
// afterwards against the file it was written to.
TEST_F(Minisign, APackageIsVerifiedOverTheBytesInItsFile) {
  fakes::TempDir dir;
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    auto verifier = update::MinisignVerifier::create(key_.sign(package_, legacy),
                                                       *update::parse_minisign_public_key(key_.public_key()));
    ASSERT_TRUE(verifier) << verifier.error();
    auto file = platform::package_file_beside(dir / "vexolauncher");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write(package_));
    auto verified = update::verify_package(*file, *verifier);
    EXPECT_TRUE(verified) << verified.error();
    // One byte changed in the file on the disk, behind the writer's back, is seen: the check
    // reads the file, not a copy kept in memory.
    const char changed = static_cast<char>(package_[3] ^ 1);
    // Writes one changed byte at offset 3 through the file's own descriptor, bypassing the package
    // file's writer.
    ASSERT_EQ(::pwrite(file->descriptor(), &changed, 1, 3), 1);
    auto tampered = update::verify_package(*file, *verifier);
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error(),
              "the update package does not match its signature: it was changed or not signed with the configured key");
  }
}

// The signature's key id does not match the configured key, so the package URL is never requested.
TEST_F(UpdaterAgainstFeed, ASignatureOfAnotherKeyIsRefusedBeforeTheDownload) {
  signing::MinisignKey other;
  ASSERT_TRUE(other.ok());
  serve_feed("2.0.3", other.sign(package_));
  server_.on("GET", "/dl/launcher", fakes::Reply::bytes(package_));
  auto u = updater();
  auto package = u.download(offer(u));
  ASSERT_FALSE(package);
  EXPECT_TRUE(package.error().starts_with("update refused: the update was signed with key ")) << package.error();
  EXPECT_EQ(server_.count("/dl/launcher"), 0u);
}

// 2.0.2-rc.2 ranks below the running 2.0.2, so it counts as older. No check in this loop may touch
// the package URL.
TEST_F(UpdaterAgainstFeed, OffersNothingWhenTheFeedIsNotNewer) {
  for (const char* version : {"2.0.2", "2.0.1", "2.0.2-rc.2"}) {
    serve_feed(version, key_.sign(package_));
    auto offer = updater().check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_FALSE(offer->has_value()) << version;
  }
  EXPECT_EQ(server_.count("/dl/launcher"), 0u);
}

TEST_F(UpdaterAgainstFeed, ReportsFeedFailures) {
  // A 204 reply means no update is available, not an error.
  server_.on("GET", "/dl/latest.json", fakes::Reply::status_only(204));
  auto none = updater().check();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  server_.on("GET", "/dl/latest.json", fakes::Reply::status_only(500));
  auto failed = updater().check();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("update check: HTTP status server error (500 Internal Server Error)"))
      << failed.error();

  server_.on("GET", "/dl/latest.json", fakes::Reply::json("{\"version\": 7}"));
  auto broken = updater().check();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "update check: release feed: `version` must be a text");

  // A feed or package outside HTTPS is not fetched at all.
  auto plain = app::Updater::create({{"http://192.0.2.1/dl/latest.json"}, key_.public_key()}, "2.0.2", dir_ / "p");
  ASSERT_TRUE(plain);
  auto refused = plain->check();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "update check: the release feed http://192.0.2.1/dl/latest.json is not served over HTTPS");
  // The offer's fields are version, notes, publication time and the package's url and signature.
  // Only the package URL matters for this refusal.
  update::UpdateOffer offer{"2.0.3", {}, {}, {"http://192.0.2.1/p", "s"}};
  EXPECT_EQ(plain->download(offer).error(), "update download: http://192.0.2.1/p is not served over HTTPS");
}

TEST_F(UpdaterAgainstFeed, RedirectsOfTheFeedOrThePackageToPlainHttpAreRefused) {
  // The IPv4-mapped form reaches this server without counting as loopback: it stands for any
  // plain-HTTP host on the way.
  const std::string plain = "http://[::ffff:127.0.0.1]:" + std::to_string(server_.port());
  serve_feed("9.9.9", key_.sign(package_));
  // A redirect of the feed to plain HTTP must be refused before it is followed, so the feed path
  // itself is never requested.
  server_.on("GET", "/feed-moved", fakes::Reply{.status = 302, .body = "", .headers = {{"Location", plain + "/dl/latest.json"}}});
  auto moved = app::Updater::create({{server_.base() + "/feed-moved"}, key_.public_key()}, "2.0.2", dir_ / "p");
  ASSERT_TRUE(moved);
  auto feed = moved->check();
  ASSERT_FALSE(feed);
  EXPECT_EQ(feed.error(), "update check: error sending request for url (" + server_.base() +
                              "/feed-moved): refused a redirect to a non-secure address");
  EXPECT_EQ(server_.count("/dl/latest.json"), 0u);

  serve_feed("2.0.3", key_.sign(package_), server_.base() + "/pkg-moved");
  server_.on("GET", "/pkg-moved", fakes::Reply{.status = 307, .body = "", .headers = {{"Location", plain + "/dl/launcher"}}});
  server_.on("GET", "/dl/launcher", fakes::Reply::bytes(package_));
  auto u = updater();
  auto package = u.download(offer(u));
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error(), "update download: error sending request for url (" + server_.base() +
                                 "/pkg-moved): refused a redirect to a non-secure address");
  EXPECT_EQ(server_.count("/dl/launcher"), 0u);

  // A redirect that stays secure is followed.
  server_.on("GET", "/pkg-moved", fakes::Reply{.status = 307, .body = "", .headers = {{"Location", "/dl/launcher"}}});
  EXPECT_TRUE(u.download(offer(u)));
}

TEST_F(UpdaterAgainstFeed, APackageOverTheCapEndsTheDownload) {
  // The cap is 1 << 20 bytes, which the message reports as 1 MiB. The plain body is one byte over
  // it. The gzip body is 32 MiB of zeros that compress to a small transfer, so the cap must count
  // decoded bytes.
  constexpr std::uint64_t cap = 1 << 20;
  struct Case {
    const char* name;
    fakes::Reply reply;
  } cases[] = {
      {"plain body", fakes::Reply::bytes(std::string(cap + 1, 'p'))},
      {"gzip bomb", fakes::Reply{.body = fakes::gzip(std::string(32 * cap, '\0')), .content_type = "application/octet-stream",
                                 .headers = {{"Content-Encoding", "gzip"}}}},
  };
  serve_feed("2.0.3", key_.sign(package_));
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.on("GET", "/dl/launcher", c.reply);
    auto u = updater({}, cap);
    auto package = u.download(offer(u));
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(), "update download: the package is larger than the limit of 1 MiB");
    // A package stopped at the cap leaves no file behind.
    EXPECT_EQ(entries_in(dir_.path()), 0u);
  }
}

TEST_F(UpdaterAgainstFeed, OnlyAStallEndsThePackageWhileTheFeedHasATotalLimit) {
  using namespace std::chrono_literals;
  // Only the step under test has the short limits: the offer comes from an updater with the
  // usual ones. The stall limit leaves room for a loaded machine's pauses.
  const app::UpdaterLimits limits{.feed_timeout = 500ms, .stall_timeout = 1500ms};
  // Steady: a piece every 100 ms, 1.5 s in all, three times the feed's whole limit.
  std::string steady(3000, 's');
  // 3000 bytes in 200-byte pieces every 100 ms make 15 pieces, about 1.5 s in all. That is past
  // the feed's total limit but never a stall, so the download must succeed.
  serve_feed("2.0.3", key_.sign(steady));
  server_.on("GET", "/dl/launcher", fakes::Reply{.body = steady, .content_type = "application/octet-stream",
                                                 .chunk_delay = 100ms, .chunk_size = 200});
  auto patient = updater();
  const auto offered = offer(patient);
  // The offer comes from an updater with the usual limits, so only the download is run under the
  // short ones.
  auto u = updater(limits);
  auto package = u.download(offered);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->size(), steady.size());

  // Stalled: half of it, then four seconds of nothing (curl looks in at least once a second).
  server_.on("GET", "/dl/launcher", fakes::Reply{.body = steady, .content_type = "application/octet-stream",
                                                 .chunk_delay = 4000ms, .chunk_size = 1500});
  auto stalled = u.download(offered);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "update download: error reading a body from connection for url (" + server_.base() +
                                 "/dl/launcher): nothing received for 1500 ms");

  // The feed itself, trickled as slowly, does not make it.
  json document = {{"version", "2.0.3"}, {"platforms", json::object()}};
  // More than 1000 bytes in 100-byte pieces every 100 ms take over a second, which is longer than
  // the feed's 500 ms limit.
  server_.on("GET", "/dl/latest.json", fakes::Reply{.body = document.dump() + std::string(1000, ' '),
                                                    .chunk_delay = 100ms, .chunk_size = 100});
  auto slow_feed = u.check();
  ASSERT_FALSE(slow_feed);
  EXPECT_NE(slow_feed.error().find("timed out"), std::string::npos) << slow_feed.error();
}

TEST_F(UpdaterAgainstFeed, ProgressArrivesAsTheBytesDo) {
  std::string big(6 * 1024 * 1024, '\0');
  // The multiply and shift make the bytes vary across the body, so the signature covers varied
  // content instead of a single repeated byte.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  serve_feed("2.0.3", key_.sign(big));
  // 6 MiB sent in 512 KiB pieces makes 12 pieces, enough for several progress calls. The test
  // expects more than two calls, in rising order, ending at the full size.
  server_.on("GET", "/dl/launcher", fakes::Reply{.body = big, .content_type = "application/octet-stream",
                                                 .chunk_size = 512 * 1024});
  std::vector<std::uint64_t> done;
  auto u = updater();
  auto package = u.download(offer(u), [&](std::uint64_t bytes, std::optional<std::uint64_t> total) {
    done.push_back(bytes);
    // The total must be known and equal to the full size on every call, which requires the reply
    // to announce its length.
    EXPECT_EQ(total, big.size());
  });
  ASSERT_TRUE(package) << package.error();
  ASSERT_GT(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_LT(done.front(), big.size());
  EXPECT_EQ(done.back(), big.size());
}

}  // namespace
