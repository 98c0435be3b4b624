/*
 * Tests install_assets, read_asset_index and missing_asset_objects against a local FakeHttpServer
 * and temporary folders. The Assets fixture points the resources endpoint at that server, which
 * serves each object from bodies_ by the SHA-1 of its body, so an object registered with object()
 * is fetched by its hash. serve_index must run before version_json, because the digest it reports
 * is taken from the index text serve_index stored. Installation tests check the progress the
 * RecordingApp saw, the files under dir_/assets and the requests the server recorded. The
 * AssetObjects and AssetIndexReader tests call the reader and the missing-object walk directly on
 * JSON text and files they write.
 */
#include "launch/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/recording_app.hpp"
#include "launch/install_test_support.hpp"
#include "fakes/temp_dir.hpp"
#include "util/digest.hpp"

namespace vexo::launch {
namespace {

using namespace std::chrono_literals;
using fakes::Reply;
using namespace install_test;

// Each test gets its own server, endpoint override, temporary folder and app. The request handler
// reads bodies_, failing_ and delay_ at request time, so a test may change them after SetUp, as
// the first test does with failing_.clear().
class Assets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Object downloads are built on this base, so every object request lands in the /resources/
    // prefix handler registered next.
    endpoints_.edit([&](core::Endpoints& t) { t.mojangResources = server_.base() + "/resources/"; });
    // Every object's body is its name, so its hash is known.
    server_.on_prefix("GET", "/resources/", [this](const fakes::RecordedRequest& r) {
      // The key is only the last path segment, so for /resources/ab/ab… the handler looks up the
      // hash alone and never checks the two-character folder segment in front of it.
      auto it = bodies_.find(r.path.substr(r.path.rfind('/') + 1));
      // An unknown hash and a hash listed in failing_ both get 404, which is how a test makes one
      // object's download fail while the rest succeed.
      if (it == bodies_.end() || failing_.contains(it->first)) return Reply::status_only(404);
      // delay_ holds every object reply back by the same time, which lets the concurrency test
      // keep several requests open at once.
      return Reply{.status = 200, .body = it->second, .content_type = "application/octet-stream", .delay = delay_};
    });
  }

  // Adds an object served by the fake and returns its hash.
  std::string object(const std::string& body) {
    // The hex SHA-1 of the body is both the key the index lists and the key the handler looks up;
    // equal bodies give one hash and share one entry.
    std::string hash = sha1_hex(body);
    bodies_[hash] = body;
    return hash;
  }
  // Objects are stored under a folder named by the first two characters of their hash: a hash
  // beginning "ab" lands in assets/objects/ab/<hash>.
  std::filesystem::path object_path(const std::string& hash) const {
    return dir_ / "assets" / "objects" / hash.substr(0, 2) / hash;
  }
  void serve_index(const json& index) {
    // The dumped text is kept so that version_json hashes exactly the bytes the server sends for
    // /index/19.json.
    index_body_ = index.dump();
    server_.on("GET", "/index/19.json", Reply::json(index_body_));
  }
  // Reads index_body_, so it must be called after serve_index for the sha1 to match the served
  // index.
  json version_json() const {
    return {{"assetIndex", {{"id", "19"}, {"url", server_.base() + "/index/19.json"}, {"sha1", sha1_hex(index_body_)}}}};
  }
  // Fixture installs always use index id "19", dir_ as the game folder and app_ for progress; a
  // second run that needs its own progress record calls install_assets directly.
  Status install(const json& version) { return install_assets(version, "19", dir_.path(), client(), app_); }

  fakes::FakeHttpServer server_;
  fakes::EndpointsOverride endpoints_;
  fakes::TempDir dir_;
  fakes::RecordingApp app_;
  // Body of each object the server can serve, keyed by its hash.
  std::map<std::string, std::string> bodies_;
  // Hashes that get 404 for as long as they are listed here.
  std::set<std::string> failing_;
  // The exact text served as the index and hashed by version_json.
  std::string index_body_;
  // Wait before each object reply; zero unless a test raises it.
  std::chrono::milliseconds delay_{0};
};

// One of three objects fails; the install still succeeds, and a second run sends one request only,
// for that object.
TEST_F(Assets, MissingObjectsAreFetchedAndAFailedOneIsTriedAgainNextTime) {
  std::string a = object("a"), b = object("b"), c = object("c");
  serve_index({{"objects", {{"x/a", {{"hash", a}}}, {"x/b", {{"hash", b}}}, {"x/c", {{"hash", c}}}}}});
  failing_.insert(b);
  // A single failed object does not turn the installation into an error.
  ASSERT_TRUE(install(version_json()));
  // The download step counts all missing objects before any is fetched, so it says 3 even though
  // one of them will fail.
  EXPECT_EQ(progress(app_), (std::vector<json>{step("Проверка ассетов Minecraft...", 60),
                                               step("Загрузка ассетов (3 файлов)...", 66)}));
  // The index is saved on disk, which is why the second run below sends no request for it.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "assets" / "indexes" / "19.json"));
  EXPECT_EQ(fakes::read_file(object_path(a).string()), "a");
  EXPECT_FALSE(std::filesystem::exists(object_path(b)));
  EXPECT_EQ(fakes::read_file(object_path(c).string()), "c");

  // The next installation asks for the one object that failed, and nothing else.
  failing_.clear();
  // Clearing the log makes the request list below cover only the second run.
  server_.clear_requests();
  fakes::RecordingApp again;
  // A new RecordingApp keeps the second run's steps apart from the first; the index is now read
  // from disk, so only b should be requested.
  ASSERT_TRUE(install_assets(version_json(), "19", dir_.path(), client(), again));
  EXPECT_EQ(progress(again), (std::vector<json>{step("Проверка ассетов Minecraft...", 60),
                                                step("Загрузка ассетов (1 файлов)...", 66)}));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The object URL is the resources base, the first two hash characters, a slash, then the whole
  // hash.
  EXPECT_EQ(requests[0].path, "/resources/" + b.substr(0, 2) + "/" + b);
  EXPECT_EQ(fakes::read_file(object_path(b).string()), "b");
}

// With the index and the object already on disk, nothing is fetched and the download step is never
// reported.
TEST_F(Assets, EverythingPresentSendsNoRequestAndOnlyTheFirstStep) {
  std::string a = object("a");
  serve_index({{"objects", {{"x/a", {{"hash", a}}}}}});
  write(dir_ / "assets" / "indexes" / "19.json", index_body_);
  // Presence is a file test only: content that does not match the hash still counts as present and
  // is not downloaded again.
  write(object_path(a), "corrupt, but present objects are not compared");
  ASSERT_TRUE(install(version_json()));
  EXPECT_EQ(progress(app_), std::vector<json>{step("Проверка ассетов Minecraft...", 60)});
  EXPECT_EQ(server_.total_requests(), 0u);
}

// Each case uses its own TempDir so dir_ stays untouched; all cases share server_, whose request
// total is checked once after the loop.
TEST_F(Assets, IndexTroublesThatEndTheStepQuietly) {
  struct Case {
    const char* label;
    std::optional<std::string> index_file;
    json version;
  } cases[] = {
      {"index is not JSON", "not json", json::object()},
      {"index without objects", R"({"other":1})", json::object()},
      {"objects not an object", R"({"objects":[1,2]})", json::object()},
      {"index missing, no assetIndex", std::nullopt, json::object()},
      {"index missing, url not a text", std::nullopt, json{{"assetIndex", {{"id", "19"}, {"url", 5}}}}},
      {"version JSON not an object", std::nullopt, json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::TempDir dir;
    if (c.index_file) write(dir / "assets" / "indexes" / "19.json", *c.index_file);
    fakes::RecordingApp app;
    // A broken or absent index, or a version document without a usable assetIndex, ends the step
    // with success rather than an error.
    EXPECT_TRUE(install_assets(c.version, "19", dir.path(), client(), app));
    EXPECT_EQ(progress(app), std::vector<json>{step("Проверка ассетов Minecraft...", 60)});
    // The objects folder is created even when no index could be used.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "assets" / "objects"));
  }
  // Zero requests means that no case tried to download an index, not even the three with no index
  // file on disk.
  EXPECT_EQ(server_.total_requests(), 0u);
}

// The server's index lists no objects and version_json carries its digest, while the file on disk
// lists a; fetching a proves the disk copy is used without being checked against that digest.
TEST_F(Assets, PresentIndexIsUsedAsFoundEvenWithAnotherDigest) {
  std::string a = object("a");
  serve_index({{"objects", {}}});
  write(dir_ / "assets" / "indexes" / "19.json", json{{"objects", {{"x/a", {{"hash", a}}}}}}.dump());
  ASSERT_TRUE(install(version_json()));
  EXPECT_EQ(server_.count("/index/19.json"), 0u);
  EXPECT_TRUE(std::filesystem::exists(object_path(a)));
}

// Unlike a failed object, a failed index download makes install_assets return an error.
TEST_F(Assets, FailedIndexDownloadEndsTheInstallation) {
  // Nothing is registered for this path, so the index download fails; this version also carries no
  // sha1.
  json version = {{"assetIndex", {{"id", "19"}, {"url", server_.base() + "/index/missing.json"}}}};
  auto result = install(version);
  ASSERT_FALSE(result);
  // The error starts with "HTTP " and the failing URL; the text after the colon is not checked.
  EXPECT_TRUE(result.error().starts_with("HTTP " + server_.base() + "/index/missing.json: ")) << result.error();
  EXPECT_EQ(progress(app_), std::vector<json>{step("Проверка ассетов Minecraft...", 60)});
  // A failed download leaves no index file, so a later run will find the index missing again.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "assets" / "indexes" / "19.json"));
}

// Builds an index with well-formed, malformed and duplicate entries and checks which objects come
// back, in which order and with which fields.
TEST(AssetObjects, HashesWalkOrderAndDuplicates) {
  json index = json::parse(R"({"objects":{
    "b": {"hash":"bcbc"},
    "a": {"hash":"aaaa"},
    "B": {"hash":"BBBB"},
    "two": {"hash":"ab"},
    "number": {"hash":12},
    "short": {"hash":"a"},
    "slash": {"hash":"ab/cd"},
    "dots": {"hash":"..x"},
    "non-ascii": {"hash":"abé"},
    "no hash": {"size":3},
    "not an object": 5,
    "same as a": {"hash":"aaaa"}
  }})");
  fakes::TempDir dir;
  auto objects = dir / "objects";
  // Not "bbbb": on a case-insensitive disk it would make "BBBB" present too.
  write(objects / "bc" / "bcbc", "present");
  // read_asset_index takes text, not a parsed document, so the index is dumped first.
  auto members = read_asset_index(index.dump());
  ASSERT_TRUE(members);
  // Only BBBB, aaaa and ab are reported. The numeric hash, the one-character "a", the one with a
  // slash, the one starting "..", the non-ASCII one, the entry without a hash and the non-object
  // entry give no item, "bcbc" exists on disk, and the second "aaaa" is dropped as a duplicate.
  auto items = missing_asset_objects(*members, objects, "https://res.example/");
  std::vector<std::string> urls;
  for (const auto& i : items) {
    urls.push_back(i.url);
    // Loose asset objects are never marked for extraction.
    EXPECT_FALSE(i.extract);
  }
  // Byte order of the names: "B" < "a" < "same as a" < "two"; "b" is present.
  ASSERT_EQ(urls, (std::vector<std::string>{"https://res.example/BB/BBBB", "https://res.example/aa/aaaa",
                                            "https://res.example/ab/ab"}));
  // A two-character hash is accepted: its folder and file name are both "ab".
  EXPECT_EQ(items[2].path, objects / "ab" / "ab");
  // sha1 carries the hash text from the index unchanged.
  EXPECT_EQ(items[1].sha1, "aaaa");
}

// Each hash is checked at objects/<first two>/<hash>; the kinds of entry written below decide
// which hashes count as present.
TEST(AssetObjects, PresenceAnswersAsATestOfEachPath) {
  fakes::TempDir dir;
  auto objects = dir / "objects";
  write(objects / "aa" / "aaaa", "file");
  write(objects / "AB" / "ABCD", "file");
  std::filesystem::create_directories(objects / "dd" / "dddd");  // anything that exists counts
#ifdef _WIN32
  write(objects / "bb" / "bbbb", "file");  // a test program here may make no symbolic link
#else
  std::filesystem::create_directories(objects / "bb");
  // A link to an existing file counts as present.
  std::filesystem::create_symlink(objects / "aa" / "aaaa", objects / "bb" / "bbbb");
  std::filesystem::create_directories(objects / "cc");
  std::filesystem::create_symlink(objects / "cc" / "gone", objects / "cc" / "cccc");  // dangles
#endif
  // A file named ee blocks the folder, so "eeee" is missing.
  write(objects / "ee", "a file where a folder belongs");
  std::filesystem::create_directories(objects / "ff");
  // A different name in the right folder does not make "ffff" present.
  write(objects / "ff" / "ffff-other", "another object");
  json index = json::parse(R"({"objects":{
    "1": {"hash":"aaaa"}, "2": {"hash":"bbbb"}, "3": {"hash":"cccc"}, "4": {"hash":"dddd"},
    "5": {"hash":"eeee"}, "6": {"hash":"ffff"}, "7": {"hash":"gggg"}, "8": {"hash":"ABCD"},
    "9": {"hash":"abcd"}, "10": {"hash":"aaaa"}, "11": {"hash":"ffff"}
  }})");
  auto members = read_asset_index(index.dump());
  ASSERT_TRUE(members);
  std::vector<std::string> missing;
  for (const auto& item : missing_asset_objects(*members, objects, "r/")) missing.push_back(item.url);
  // Walk order "1" < "10" < "11" < "2" < ...; "ffff" once although two names share it.
#ifdef _WIN32
  // Names that differ only in case are one file there: "AB/ABCD" makes "ab/abcd" present.
  EXPECT_EQ(missing, (std::vector<std::string>{"r/ff/ffff", "r/cc/cccc", "r/ee/eeee", "r/gg/gggg"}));
#else
  // "gggg" has no folder at all; here "abcd" stays missing because "AB/ABCD" is a different path.
  EXPECT_EQ(missing, (std::vector<std::string>{"r/ff/ffff", "r/cc/cccc", "r/ee/eeee", "r/gg/gggg", "r/ab/abcd"}));
#endif
  // Cross-checks each member against std::filesystem::exists, which follows links: the dangling
  // link counts as missing, the "dddd" folder as present.
  for (const auto& m : *members) {
    if (!m.hash) continue;
    bool listed_missing = std::find(missing.begin(), missing.end(), "r/" + m.hash->substr(0, 2) + "/" + *m.hash) !=
                          missing.end();
    EXPECT_EQ(listed_missing, !std::filesystem::exists(objects / m.hash->substr(0, 2) / *m.hash)) << *m.hash;
  }
}

// A full index spreads over hundreds of folders, which are listed on several threads at once.
TEST(AssetObjects, PresenceOverManyFoldersKeepsEachObjectsAnswerAndTheWalkOrder) {
  fakes::TempDir dir;
  auto objects = dir / "objects";
  json index = json::parse(R"({"objects":{}})");
  std::vector<std::string> expected;
  // Each hash is two hex digits of (i*37)%256 followed by i zero-padded to 38 digits, 40
  // characters in all; i = 7 gives prefix "03" because 259 % 256 = 3. Since 37 is odd, i = 0..255
  // give 256 different prefixes, so the 600 objects fill every two-character folder.
  for (int i = 0; i < 600; ++i) {
    char hash[41];
    // hash[41] holds exactly the 40 characters and the terminator.
    std::snprintf(hash, sizeof hash, "%02x%038d", (i * 37) % 256, i);
    char name[16];
    // Zero-padded names sort in the same order as i, so expected, filled in i order, is also the
    // walk order.
    std::snprintf(name, sizeof name, "n%04d", i);
    index["objects"][name] = {{"hash", hash}};
    std::string h(hash);
    // Every third object is present; the other 400 must come back in order.
    if (i % 3 == 0) write(objects / h.substr(0, 2) / h, "present");
    else expected.push_back("r/" + h.substr(0, 2) + "/" + h);
  }
  auto members = read_asset_index(index.dump());
  ASSERT_TRUE(members);
  std::vector<std::string> missing;
  for (const auto& item : missing_asset_objects(*members, objects, "r/")) missing.push_back(item.url);
  EXPECT_EQ(missing, expected);
}

// parse_json is the reference: read_asset_index must return members exactly when the parsed text
// is an object whose "objects" is an object, sorted by name, each with is_object and a hash only
// when that hash is a string.
TEST(AssetIndexReader, AgreesWithTheParsedDocument) {
  const char* texts[] = {
      R"({"objects":{"b":{"hash":"bb"},"a":{"hash":"aa","size":1,"deep":{"hash":"no"}}},"other":{"hash":"x"}})",
      R"({"objects":{"a":{"hash":"aa"},"a":{"hash":5}}})",           // the later duplicate wins
      R"({"objects":{"a":{"hash":"aa"}},"objects":{"b":{"hash":"bb"}}})",
      R"({"objects":{"a":{"hash":[1]},"b":{"hash":{"x":"y"}},"c":[{"hash":"cc"}],"d":"dd"}})",
      R"({"objects":{"a":{"hash":"aa"}},"objects":3})",              // then no objects at all
      R"({"objects":[]})", R"([{"objects":{}}])", R"("objects")", R"({"objects":{}})", R"({"x":1})",
      R"({"objects":{"a":{"hash":"aa"})", "not json", "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto members = read_asset_index(text);
    auto parsed = parse_json(text);
    // Truncated, non-JSON and empty text do not parse, so they must give no members either.
    bool has_objects = parsed && parsed->is_object() && parsed->contains("objects") && (*parsed)["objects"].is_object();
    ASSERT_EQ(members.has_value(), has_objects);
    if (!members) continue;
    std::vector<std::string> names;
    for (const auto& [name, value] : (*parsed)["objects"].items()) names.push_back(name);
    // Members come in byte order of the names, so the reference names are sorted the same way.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(members->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const json& value = (*parsed)["objects"][names[i]];
      EXPECT_EQ((*members)[i].name, names[i]);
      EXPECT_EQ((*members)[i].is_object, value.is_object());
      std::optional<std::string> hash;
      // A "hash" nested deeper or kept outside "objects" does not count; only a string directly in
      // the member's own object does.
      if (value.is_object() && value.contains("hash") && value["hash"].is_string()) hash = value["hash"].get<std::string>();
      EXPECT_EQ((*members)[i].hash, hash) << names[i];
    }
  }
}

// Forty objects, each held back 30 ms, keep downloads open long enough for the server to count how
// many run at once.
TEST_F(Assets, NeverMoreThanSixteenObjectsInFlight) {
  json objects = json::object();
  for (int i = 0; i < 40; ++i) {
    std::string h = object("object " + std::to_string(i));
    objects["o/" + std::to_string(i)] = {{"hash", h}};
  }
  serve_index({{"objects", objects}});
  delay_ = 30ms;
  ASSERT_TRUE(install(version_json()));
  // At most 16 concurrent requests and at least 2: downloads run in parallel, but with a limit.
  EXPECT_LE(server_.max_in_flight(), 16);
  EXPECT_GE(server_.max_in_flight(), 2);
  // 41 is the index plus the 40 objects, each fetched once.
  EXPECT_EQ(server_.total_requests(), 41u);
  for (const auto& [hash, body] : bodies_) EXPECT_EQ(fakes::read_file(object_path(hash).string()), body);
}

}  // namespace
}  // namespace vexo::launch
