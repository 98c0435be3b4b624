/*
 * Exercises the client mod updater: reading and validating a manifest record, the naming and
 * selection rules, fetching the manifest from three configured mirrors, and installing listed
 * files into a mods folder. MirrorTest runs three fake HTTP servers and rewrites the download
 * mirror bases through an endpoints override, so each test picks which servers are tried and in
 * what order. ClientModsTest adds a fake that publishes files on the first server and a temporary
 * mods folder; its helper publishes files, reads the fake's manifest and runs update_client_mods.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/http_presets.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/error_text.hpp"
#include "fakes/fake_client_mods.hpp"
#include "fakes/fake_http_server.hpp"
#ifndef _WIN32
#include "fakes/file_size_limit.hpp"
#endif
#include "fakes/temp_dir.hpp"
#include "launch/client_mods.hpp"
#include "util/digest.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using fakes::FakeClientMods;
using fakes::FakeHttpServer;
using fakes::FakeModFile;
using fakes::Reply;

// Putting this address in a mirror slot makes every request to that slot fail without an HTTP
// answer, which leaves only the chosen servers able to respond.
const std::string kUnreachable = "http://127.0.0.1:1/dl";

// Creates missing parent folders first and writes in binary mode so the bytes land unchanged; a
// path such as mods/client.jar/inside thereby leaves a folder named client.jar.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// ---- the manifest record ------------------------------------------------------------------

json valid_manifest() {
  // The keys extra and note are unknown to the record, and the second file has an empty digest and
  // no required flag, so this manifest shows what is tolerated; each invalid case below changes
  // just one part of it.
  return json::parse(R"({"version":"3.1","minecraftVersion":"1.21.11","loaderVersion":"0.16.10","extra":1,
    "files":[{"name":"Vexorellium-3.1.jar","url":"http://x/a","sha256":"AB","required":true,"note":"x"},
             {"name":"sodium.jar","url":"http://x/b","sha256":"","recommended":true}]})");
}

TEST(ClientManifest, ReadsTheRecord) {
  auto m = read_mod_manifest(valid_manifest());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, "3.1");
  EXPECT_EQ(m->loaderVersion, "0.16.10");
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_EQ(m->files[0].name, "Vexorellium-3.1.jar");
  EXPECT_EQ(m->files[0].sha256, "AB");
  EXPECT_TRUE(m->files[0].required);
  // An absent flag reads as false: the first file has no recommended key and the second no
  // required key.
  EXPECT_FALSE(m->files[0].recommended);
  EXPECT_FALSE(m->files[1].required);
  EXPECT_TRUE(m->files[1].recommended);

  // Leaving loaderVersion out yields the default 0.20.1, while setting it to null is rejected in
  // the next test.
  json no_loader = valid_manifest();
  no_loader.erase("loaderVersion");
  EXPECT_EQ(read_mod_manifest(no_loader)->loaderVersion, "0.20.1");
}

// Each case starts from the valid manifest and breaks one thing; a missing key, a wrong type, a
// null where text or a flag is expected, or a file entry that is not an object makes the whole
// read fail, not just that entry.
TEST(ClientManifest, InvalidShapes) {
  struct Case {
    const char* what;
    std::function<void(json&)> change;
  } cases[] = {
      {"version missing", [](json& m) { m.erase("version"); }},
      {"minecraftVersion missing", [](json& m) { m.erase("minecraftVersion"); }},
      {"files missing", [](json& m) { m.erase("files"); }},
      {"files an object", [](json& m) { m["files"] = json::object(); }},
      {"loaderVersion null", [](json& m) { m["loaderVersion"] = nullptr; }},
      {"version a number", [](json& m) { m["version"] = 3; }},
      {"sha256 null", [](json& m) { m["files"][1]["sha256"] = nullptr; }},
      {"name missing", [](json& m) { m["files"][0].erase("name"); }},
      {"url missing", [](json& m) { m["files"][0].erase("url"); }},
      {"required a text", [](json& m) { m["files"][0]["required"] = "true"; }},
      {"recommended null", [](json& m) { m["files"][1]["recommended"] = nullptr; }},
      {"file not an object", [](json& m) { m["files"][1] = "sodium.jar"; }},
      {"not an object", [](json& m) { m = json::array(); }},
  };
  for (const auto& c : cases) {
    json m = valid_manifest();
    c.change(m);
    EXPECT_FALSE(read_mod_manifest(m)) << c.what;
  }
}

TEST(ClientManifest, NamesAndRules) {
  // Of the versions shown, only 1.21.4 gets a versioned manifest name; 1.21.11 and 26.3 both use
  // manifest.json.
  EXPECT_EQ(manifest_file_name("1.21.4"), "manifest-1.21.4.json");
  EXPECT_EQ(manifest_file_name("1.21.11"), "manifest.json");
  EXPECT_EQ(manifest_file_name("26.3"), "manifest.json");

  // Names with leading dots or spaces pass; empty, . and .., either slash and a drive-style colon
  // fail, so no accepted name can point outside the mods folder.
  for (const char* ok : {"a.jar", "Vexorellium-1.jar", "..a", "a b"}) EXPECT_TRUE(is_plain_file_name(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a/b.jar", "a\\b.jar", "C:a.jar", "../x.jar"})
    EXPECT_FALSE(is_plain_file_name(bad)) << bad;

  // Only the last extension is swapped for .tmp, so a.b.jar gives a.b.tmp, and a name without one
  // gains .tmp.
  EXPECT_EQ(temporary_mod_path("/m/client.jar"), fs::path("/m/client.tmp"));
  EXPECT_EQ(temporary_mod_path("/m/a.b.jar"), fs::path("/m/a.b.tmp"));
  EXPECT_EQ(temporary_mod_path("/m/client"), fs::path("/m/client.tmp"));

  // A required file is always wanted; a merely recommended one only when installRecommended is
  // set, as in row three; a file that is neither is never wanted, even with the setting on.
  struct Case {
    bool required, recommended, install_recommended, wanted;
  } cases[] = {{true, false, false, true},  {false, true, false, false}, {false, true, true, true},
               {false, false, true, false}, {true, true, false, true}};
  for (const auto& c : cases)
    EXPECT_EQ(is_wanted({.name = "x", .required = c.required, .recommended = c.recommended}, c.install_recommended),
              c.wanted);
}

// ---- fetching the manifest ----------------------------------------------------------------

class MirrorTest : public ::testing::Test {
 protected:
  // Replaces all three download mirror bases at once; later tests show they are tried in the order
  // given.
  void mirrors(const std::string& a, const std::string& b, const std::string& c) {
    endpoints_.edit([&](core::Endpoints& t) { t.downloadMirrorBases = {a, b, c}; });
  }
  FakeHttpServer one_, two_, three_;
  fakes::EndpointsOverride endpoints_;
  net::HttpClient client_ = core::download_http_client();
};

// The manifest URL is the mirror base plus the name from manifest_file_name; once the first mirror
// answers, the other two get no requests at all.
TEST_F(MirrorTest, FirstGoodMirrorAnswers) {
  FakeClientMods fake(one_);
  fake.publish("3.1", {{.name = "Vexorellium-3.1.jar", .bytes = "jar"}});
  mirrors(fake.base(), two_.base() + "/dl", three_.base() + "/dl");
  auto m = fetch_client_manifest("1.21.11", client_);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "3.1");
  EXPECT_EQ(one_.count("/dl/manifest.json"), 1u);
  EXPECT_EQ(two_.total_requests() + three_.total_requests(), 0u);

  ASSERT_TRUE(fetch_client_manifest("1.21.4", client_));
  EXPECT_EQ(one_.count("/dl/manifest-1.21.4.json"), 1u);
}

// The first mirror serves JSON that fails the record check and the second serves text that is not
// JSON; both kinds of failure move the fetch on, so the third mirror's 4.0 is returned.
TEST_F(MirrorTest, InvalidManifestMovesOnToTheNextMirror) {
  json bad = valid_manifest();
  bad["files"][0]["sha256"] = nullptr;
  one_.on("GET", "/dl/manifest.json", Reply::json(bad.dump()));
  two_.on("GET", "/dl/manifest.json", Reply::json("<html>not json</html>"));
  FakeClientMods fake(three_);
  fake.publish("4.0", {});
  mirrors(one_.base() + "/dl", two_.base() + "/dl", fake.base());
  auto m = fetch_client_manifest("26.3", client_);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "4.0");
}

TEST_F(MirrorTest, RepeatedKnownKeyMakesTheServedManifestInvalid) {
  const std::string file = R"({"name":"a.jar","url":"http://x/a","sha256":""})";
  struct Case {
    std::string body;
    const char* version;  // the manifest answered: "1" from the first mirror, "4.0" from the third
  } cases[] = {
      {R"({"version":"1","version":"2","minecraftVersion":"m","files":[]})", "4.0"},
      {R"({"version":"1","minecraftVersion":"m","loaderVersion":"a","loaderVersion":"b","files":[]})", "4.0"},
      {R"({"version":"1","minecraftVersion":"m","files":[],"files":[]})", "4.0"},
      {R"({"version":"1","minecraftVersion":"m","files":[{"name":"a.jar","url":"u","sha256":"","sha256":"AB"}]})",
       "4.0"},
      {R"({"version":"1","minecraftVersion":"m","files":[)" + file +
           R"(,{"name":"b.jar","url":"u","sha256":"","required":true,"required":false}]})",
       "4.0"},
      {"\xEF\xBB\xBF" R"({"version":"1","minecraftVersion":"m","files":[]})", "4.0"},
      // Unknown keys may repeat; a file's keys may repeat across files.
      {R"({"version":"1","note":1,"note":2,"minecraftVersion":"m","files":[)" + file + "," + file + "]}", "1"},
  };
  FakeClientMods fake(three_);
  fake.publish("4.0", {});
  mirrors(one_.base() + "/dl", kUnreachable, fake.base());
  for (const auto& c : cases) {
    one_.on("GET", "/dl/manifest.json", Reply::json(c.body));
    auto m = fetch_client_manifest("1.21.11", client_);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version, c.version) << c.body;
  }
}

// The error names the last HTTP status received, not the last outcome: in the third case 404 and
// 503 are followed by an invalid {} manifest and the text still names 503, and in the first a 500
// survives two mirrors that never answer. With no status at all the text ends in manifest
// unavailable, and 599, a code with no known reason, is shown with a placeholder.
TEST_F(MirrorTest, ErrorsNameTheLastStatus) {
  struct Case {
    std::function<void()> setup;
    const char* error;
  } cases[] = {
      {[&] {
         one_.on("GET", "/dl/manifest.json", Reply::status_only(500));
         mirrors(one_.base() + "/dl", kUnreachable, kUnreachable);
       },
       "Не удалось загрузить манифест клиента: HTTP 500 Internal Server Error"},
      {[&] { mirrors(kUnreachable, kUnreachable, kUnreachable); },
       "Не удалось загрузить манифест клиента: manifest unavailable"},
      {[&] {
         one_.on("GET", "/dl/manifest.json", Reply::status_only(404));
         two_.on("GET", "/dl/manifest.json", Reply::status_only(503));
         three_.on("GET", "/dl/manifest.json", Reply::json("{}"));
         mirrors(one_.base() + "/dl", two_.base() + "/dl", three_.base() + "/dl");
       },
       "Не удалось загрузить манифест клиента: HTTP 503 Service Unavailable"},
      {[&] {
         one_.on("GET", "/dl/manifest.json", Reply::status_only(599));
         mirrors(one_.base() + "/dl", kUnreachable, kUnreachable);
       },
       "Не удалось загрузить манифест клиента: HTTP 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    c.setup();
    auto m = fetch_client_manifest("1.21.11", client_);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), c.error);
  }
}

// ---- installing the files -----------------------------------------------------------------

class ClientModsTest : public MirrorTest {
 protected:
  // fake_ is built on one_, which the base class constructs first; the body then makes the fake's
  // base the first mirror and leaves the other two unreachable, so downloads succeed only through
  // that fake unless a test changes the mirrors.
  ClientModsTest() : fake_(one_) { mirrors(fake_.base(), kUnreachable, kUnreachable); }

  // Publishes the files, reads the manifest the fake produces for them with loader 0.16.10, and
  // runs the updater with only installRecommendedMods taken from the argument; the read result is
  // dereferenced, so the fake's manifest must be valid.
  Status update(const std::vector<FakeModFile>& files, bool recommended = false) {
    fake_.publish("3.1", files);
    auto manifest = read_mod_manifest(fake_.manifest("3.1", files, "0.16.10"));
    core::LauncherSettings settings;
    settings.installRecommendedMods = recommended;
    return update_client_mods(*manifest, settings, mods_, client_);
  }
  // Sorted so expected lists do not depend on the order the directory iterator yields.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(mods_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fakes::TempDir tmp_;
  // Depends on tmp_ being declared, and so constructed, before it.
  fs::path mods_ = tmp_ / "mods";
  FakeClientMods fake_;
};

// A 300000-byte body goes through the temporary file to client.jar; only client.jar remains
// afterwards, and it took one mirror request.
TEST_F(ClientModsTest, InstallsThroughATemporaryFile) {
  std::string jar(300000, 'j');
  auto s = update({{.name = "client.jar", .bytes = jar}});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(fakes::read_file((mods_ / "client.jar").string()), jar);
  EXPECT_EQ(listing(), std::vector<std::string>{"client.jar"}) << "client.tmp was renamed";
  EXPECT_EQ(fake_.mirror_hits("client.jar"), 1u);
}

// The kept file's digest is given in upper case and the file is not fetched, so the hex comparison
// ignores case; an empty digest never matches, so nodigest.jar is downloaded on this run and again
// on the next.
TEST_F(ClientModsTest, MatchingFileStaysAndEmptyDigestIsFetchedAgain) {
  write(mods_ / "kept.jar", "kept");
  write(mods_ / "nodigest.jar", "old");
  auto s = update({{.name = "kept.jar", .bytes = "kept", .sha256 = [] {
                      std::string d = sha256_hex("kept");
                      std::transform(d.begin(), d.end(), d.begin(), ::toupper);
                      return d;
                    }()},
                   {.name = "nodigest.jar", .bytes = "new", .sha256 = ""}});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(fake_.mirror_hits("kept.jar"), 0u);
  EXPECT_EQ(fake_.mirror_hits("nodigest.jar"), 1u);
  EXPECT_EQ(fakes::read_file((mods_ / "nodigest.jar").string()), "new");

  ASSERT_TRUE(update({{.name = "nodigest.jar", .bytes = "new", .sha256 = ""}}));
  EXPECT_EQ(fake_.mirror_hits("nodigest.jar"), 2u) << "no digest: fetched on every launch";
}

TEST_F(ClientModsTest, StaleFileIsReplaced) {
  write(mods_ / "client.jar", "stale");
  ASSERT_TRUE(update({{.name = "client.jar", .bytes = "fresh"}}));
  EXPECT_EQ(fakes::read_file((mods_ / "client.jar").string()), "fresh");
}

// rec.jar is recommended but the setting is off, so the user's copy is neither replaced nor
// deleted; never.jar is not wanted; the three unsafe names are skipped without any request and
// nothing lands outside the folder. With the setting on, rec.jar is replaced by the published
// bytes.
TEST_F(ClientModsTest, OptionalAndUnsafeFilesArePassedOver) {
  write(mods_ / "rec.jar", "user copy");
  auto s = update({{.name = "rec.jar", .bytes = "r", .required = false, .recommended = true},
                   {.name = "never.jar", .bytes = "n", .required = false},
                   {.name = "../escape.jar", .bytes = "e"},
                   {.name = "..", .bytes = "e"},
                   {.name = "a:b.jar", .bytes = "e"}});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(listing(), std::vector<std::string>{"rec.jar"});
  EXPECT_EQ(fakes::read_file((mods_ / "rec.jar").string()), "user copy") << "neither installed nor removed";
  EXPECT_FALSE(fs::exists(tmp_ / "escape.jar"));
  EXPECT_EQ(one_.total_requests(), 0u);

  ASSERT_TRUE(update({{.name = "rec.jar", .bytes = "r", .required = false, .recommended = true}}, true));
  EXPECT_EQ(fakes::read_file((mods_ / "rec.jar").string()), "r");
}

// Entries whose names start with Vexorellium- in that exact case are removed, including one ending
// in .jar.disabled, while the lower-case name, the folder and other mods stay.
TEST_F(ClientModsTest, OlderClientJarsAreRemoved) {
  write(mods_ / "Vexorellium-1.0.jar", "old");
  write(mods_ / "Vexorellium-1.0.jar.disabled", "old");
  write(mods_ / "vexorellium-lower.jar", "other case");
  write(mods_ / "sodium.jar", "user mod");
  fs::create_directories(mods_ / "Vexorellium-folder");
  ASSERT_TRUE(update({{.name = "Vexorellium-2.0.jar", .bytes = "v2"}}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"Vexorellium-2.0.jar", "Vexorellium-folder", "sodium.jar",
                                                 "vexorellium-lower.jar"}));

  // Two client jars in one manifest: handling the second deletes the first again.
  ASSERT_TRUE(update({{.name = "Vexorellium-a.jar", .bytes = "a"}, {.name = "Vexorellium-b.jar", .bytes = "b"}}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"Vexorellium-b.jar", "Vexorellium-folder", "sodium.jar",
                                                 "vexorellium-lower.jar"}));
}

// Old client jars are removed even when the wanted jar already matches and no download happens.
TEST_F(ClientModsTest, OldJarsGoEvenWhenTheNewOneIsInPlace) {
  write(mods_ / "Vexorellium-2.0.jar", "v2");
  write(mods_ / "Vexorellium-1.0.jar", "old");
  ASSERT_TRUE(update({{.name = "Vexorellium-2.0.jar", .bytes = "v2"}}));
  EXPECT_EQ(listing(), std::vector<std::string>{"Vexorellium-2.0.jar"});
  EXPECT_EQ(fake_.mirror_hits("Vexorellium-2.0.jar"), 0u);
}

// A file's addresses are tried as the first mirror base, then the manifest's own url, then the
// third mirror; the first part shows the url answering after a 404, the second the third mirror
// answering after both fail.
TEST_F(ClientModsTest, AddressesAreTriedInOrder) {
  // First mirror 404, the manifest's url answers.
  fake_.publish("3.1", {{.name = "a.jar", .bytes = "aaa"}});
  one_.on("GET", "/dl/a.jar", Reply::status_only(404));
  auto manifest = read_mod_manifest(fake_.manifest("3.1", {{.name = "a.jar", .bytes = "aaa"}}, "0.16.10"));
  ASSERT_TRUE(update_client_mods(*manifest, core::LauncherSettings{}, mods_, client_));
  EXPECT_EQ(fakes::read_file((mods_ / "a.jar").string()), "aaa");
  EXPECT_EQ(fake_.mirror_hits("a.jar"), 1u);
  EXPECT_EQ(fake_.url_hits("a.jar"), 1u);

  // Both fail: the third mirror serves it.
  FakeClientMods third(three_);
  third.publish("3.1", {{.name = "b.jar", .bytes = "bbb"}});
  FakeClientMods second(two_);
  second.publish("3.1", {{.name = "b.jar", .bytes = "bbb"}});
  mirrors(fake_.base(), second.base(), third.base());
  one_.on("GET", "/dl/b.jar", Reply::status_only(500));
  one_.on("GET", "/dl/files/b.jar", Reply::status_only(404));
  manifest = read_mod_manifest(fake_.manifest("3.1", {{.name = "b.jar", .bytes = "bbb"}}, "0.16.10"));
  ASSERT_TRUE(update_client_mods(*manifest, core::LauncherSettings{}, mods_, client_));
  EXPECT_EQ(fakes::read_file((mods_ / "b.jar").string()), "bbb");
  EXPECT_EQ(third.mirror_hits("b.jar"), 1u);
  EXPECT_EQ(two_.total_requests(), 0u) << "the second mirror is not used for mod files";
}

// When every address fails, the run reports the failure of the last address tried, here the third
// mirror, and a body that fails its digest or arrives cut short leaves neither the jar nor its
// temporary file behind.
TEST_F(ClientModsTest, FailureTexts) {
  FakeClientMods third(three_);
  mirrors(fake_.base(), kUnreachable, third.base());
  const std::string third_url = third.base() + "/m.jar";
  const std::string digest = sha256_hex("right");
  auto manifest_of = [&] {
    return *read_mod_manifest(fake_.manifest("3.1", {{.name = "m.jar", .bytes = "right"}}, "0.16.10"));
  };
  auto run = [&] { return update_client_mods(manifest_of(), core::LauncherSettings{}, mods_, client_); };

  // Every address serves wrong bytes: the mismatch of the last one.
  one_.on("GET", "/dl/m.jar", Reply::bytes("wrong"));
  one_.on("GET", "/dl/files/m.jar", Reply::bytes("wrong"));
  three_.on("GET", "/dl/m.jar", Reply::bytes("wrong"));
  auto s = run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "SHA-256 mismatch for " + third_url);
  EXPECT_FALSE(fs::exists(mods_ / "m.jar")) << "a body with a wrong digest is never written";
  EXPECT_FALSE(fs::exists(mods_ / "m.tmp"));

  // Statuses everywhere.
  one_.on("GET", "/dl/files/m.jar", Reply::status_only(404));
  three_.on("GET", "/dl/m.jar", Reply::status_only(403));
  s = run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "HTTP 403 Forbidden for " + third_url);

  // Wrong digest, then 404, then no answer: the client's own text for the last address.
  mirrors(fake_.base(), kUnreachable, kUnreachable);
  s = run();
  ASSERT_FALSE(s);
  // The expected text is the same client's own failure for that address, with the elapsed time
  // stripped from both since it differs between calls.
  auto expected = client_.get(kUnreachable + "/m.jar");
  ASSERT_FALSE(expected);
  EXPECT_EQ(fakes::without_elapsed_time(s.error()), fakes::without_elapsed_time(expected.error().text()));

  // Bodies cut short leave the last error as it was: nothing ever replaced "download failed".
  Reply cut = Reply::bytes(std::string(100000, 'x'));
  cut.cut_mid_body = true;
  one_.on("GET", "/dl/m.jar", cut);
  one_.on("GET", "/dl/files/m.jar", cut);
  three_.on("GET", "/dl/m.jar", cut);
  // The third mirror is restored so all three addresses answer with cut bodies.
  mirrors(fake_.base(), kUnreachable, third.base());
  s = run();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "download failed");
  EXPECT_FALSE(fs::exists(mods_ / "m.jar")) << "a partial body never counts as present";
  EXPECT_FALSE(fs::exists(mods_ / "m.tmp"));
}

// a.jar installs, b.jar fails at every address, and the run stops there: c.jar is never requested
// and a.jar is kept.
TEST_F(ClientModsTest, FirstFailureEndsTheRunAndEarlierFilesStay) {
  mirrors(fake_.base(), kUnreachable, kUnreachable);
  fake_.publish("3.1", {{.name = "a.jar", .bytes = "a"}});
  auto manifest = *read_mod_manifest(fake_.manifest(
      "3.1", {{.name = "a.jar", .bytes = "a"}, {.name = "b.jar", .bytes = "b"}, {.name = "c.jar", .bytes = "c"}},
      "0.16.10"));
  one_.on("GET", "/dl/b.jar", Reply::status_only(404));
  one_.on("GET", "/dl/files/b.jar", Reply::status_only(404));
  one_.on("GET", "/dl/c.jar", Reply::bytes("c"));
  EXPECT_FALSE(update_client_mods(manifest, core::LauncherSettings{}, mods_, client_));
  EXPECT_EQ(listing(), std::vector<std::string>{"a.jar"});
  EXPECT_EQ(one_.count("/dl/c.jar"), 0u);
}

// Opening the temporary path fails because a folder stands there; the run fails with the system's
// text for that error, no jar appears and the folder is left.
TEST_F(ClientModsTest, TemporaryFileThatCannotBeWrittenFailsTheLaunch) {
  fs::create_directories(mods_ / "client.tmp");  // a folder where the temporary file should go
  auto s = update({{.name = "client.jar", .bytes = "c"}});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), fakes::system_text("Is a directory (os error 21)", 5));
  EXPECT_FALSE(fs::exists(mods_ / "client.jar"));
  EXPECT_TRUE(fs::is_directory(mods_ / "client.tmp")) << "what was there is not ours to remove";
}

#ifndef _WIN32  // a file size limit (RLIMIT_FSIZE): Linux only
TEST_F(ClientModsTest, HalfWrittenFileIsRemoved) {
  write(mods_ / "client.jar", "old");
  // Writes past 4 KiB fail with EFBIG for this process while the limit holds.
  auto s = [&] {
    // The limit lives only inside this lambda, so it is lifted before the checks below run.
    fakes::FileSizeLimit limit(4096);
    EXPECT_TRUE(limit.ok());
    return update({{.name = "client.jar", .bytes = std::string(300000, 'n')}});
  }();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "File too large (os error 27)");
  EXPECT_FALSE(fs::exists(mods_ / "client.tmp"));
  EXPECT_EQ(fakes::read_file((mods_ / "client.jar").string()), "old") << "the old file is untouched";
}
#endif

// A folder occupies client.jar, so the final rename fails; the update still reports success and
// the new bytes stay in client.tmp.
TEST_F(ClientModsTest, FailedRenameIsIgnored) {
  write(mods_ / "client.jar" / "inside", "a folder stands where the jar goes");
  auto s = update({{.name = "client.jar", .bytes = "c"}});
  EXPECT_TRUE(s);
  EXPECT_TRUE(fs::is_directory(mods_ / "client.jar"));
  EXPECT_EQ(fakes::read_file((mods_ / "client.tmp").string()), "c");
}

}  // namespace
}  // namespace vexo::launch
