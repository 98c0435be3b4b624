/*
 * Drives install_game_version for version 1.21.4 against fake download services and a temporary
 * game folder. The tests check the files it lays out, the InstalledVersion it returns, the
 * "launch-progress" steps it emits and its exact error texts. Each test builds a FakeGameInstall,
 * may replace single replies or write cached files first, then calls the local install helper and
 * compares progress with steps_until. A second call on the same folder shows what is reused from
 * disk. The last test calls the field readers asset_index_of, main_class_of and jvm_args_of
 * directly.
 */
#include "launch/version_install.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/error_text.hpp"
#include "fakes/fake_game_services.hpp"
#include "fakes/recording_app.hpp"
#include "launch/install_test_support.hpp"
#include "fakes/temp_dir.hpp"
#include "launch/libraries.hpp"

namespace vexo::launch {
namespace {

using namespace std::chrono_literals;
using fakes::Reply;
using namespace install_test;

// Builds the expected progress payloads up to and including last_percent, in order. The 66 step
// exists only when assets is non-zero, and its text carries that count. Example: steps_until(48)
// gives the 28, 36 and 48 steps, and steps_until(66, 5) gives all five steps with 5 in the last
// text.
std::vector<json> steps_until(int last_percent, std::size_t assets = 0) {
  std::vector<json> all{step("Проверка Minecraft 1.21.4...", 28), step("Проверка Fabric Loader 0.16.10...", 36),
                        step("Проверка библиотек...", 48), step("Проверка ассетов Minecraft...", 60)};
  if (assets) all.push_back(step("Загрузка ассетов (" + std::to_string(assets) + " файлов)...", 66));
  std::vector<json> out;
  for (const auto& s : all)
    if (s["percent"].get<int>() <= last_percent) out.push_back(s);
  return out;
}

// Installs 1.21.4 with the given loader version and target, defaulting to 0.16.10 and the current
// platform's target. Each call uses a fresh HTTP client from the support header.
Result<InstalledVersion> install(const std::filesystem::path& game, fakes::RecordingApp& app,
                                 const std::string& loader = "0.16.10",
                                 const platform::GameTarget& target = platform::game_target()) {
  return install_game_version(game, "1.21.4", loader, app, client(), target);
}

// Where the version JSON is cached; tests write here to make the installer read from disk instead
// of going through the manifest.
std::filesystem::path version_json_path(const std::filesystem::path& game) {
  return game / "versions" / "1.21.4" / "1.21.4.json";
}
// Cached loader profile path. Its name carries no loader version, so a profile written here is
// used whatever loader version is asked for, as CachedProfileOfAnotherLoaderVersionIsUsed shows.
std::filesystem::path profile_path(const std::filesystem::path& game) {
  return game / "versions" / "1.21.4-fabric" / "1.21.4-fabric.json";
}

// Runs the whole installation once per desktop target, then again on the same folder, where every
// file is found on disk and no request is made.
TEST(InstallGameVersion, FullInstallationThenOneThatSendsNoRequest) {
  for (const auto* target : {&platform::windows_x64_target(), &platform::linux_x64_target()}) {
    SCOPED_TRACE(target->os_name);
    fakes::FakeGameInstall fake(fakes::GameContentOptions{.target = target});
    const auto& content = fake.services.content();
    fakes::TempDir game;
    fakes::RecordingApp app;
    auto installed = install(game.path(), app, "0.16.10", *target);
    ASSERT_TRUE(installed) << installed.error();

    // The first run reaches the 66 step because every asset object has to be downloaded; its text
    // names the number of hashes in the fixture.
    EXPECT_EQ(progress(app), steps_until(66, content.asset_hashes.size()));
    EXPECT_EQ(installed->mainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(installed->assetIndex, "19");
    // jvmArgs holds the string entries of the loader profile's jvm arguments, here a single one.
    EXPECT_EQ(installed->jvmArgs, std::vector<std::string>{"-DFabricMcEmu= net.minecraft.client.main.Main "});
    EXPECT_EQ(installed->nativesDir, game / "natives" / "1.21.4");
    // Expected classpath: each library under libraries/ in fixture order, then the client jar
    // last.
    std::vector<std::filesystem::path> classpath;
    for (const auto& rel : content.library_paths) classpath.push_back(game / "libraries" / rel);
    classpath.push_back(game / "versions" / "1.21.4" / "1.21.4.jar");
    EXPECT_EQ(installed->classpath, classpath);

    // Every classpath entry, the client jar included, must exist as a regular file after the
    // install.
    for (const auto& p : installed->classpath) EXPECT_TRUE(std::filesystem::is_regular_file(p)) << p;
    // The cached JSON files and the client jar are byte for byte the served bodies.
    EXPECT_EQ(fakes::read_file(version_json_path(game.path()).string()), content.files.at(content.version_json_path));
    EXPECT_EQ(fakes::read_file(profile_path(game.path()).string()), content.files.at(content.profile_path));
    EXPECT_EQ(fakes::read_file((game / "versions" / "1.21.4" / "1.21.4.jar").string()),
              content.files.at(content.client_jar_path));
    // The fixture holds nine native files for the target. All of them, and nothing else, are
    // extracted into nativesDir, each with the target's native suffix.
    ASSERT_EQ(content.native_names.size(), 9u);
    std::set<std::string> natives;
    for (const auto& e : std::filesystem::directory_iterator(installed->nativesDir))
      natives.insert(e.path().filename().string());
    EXPECT_EQ(natives, std::set<std::string>(content.native_names.begin(), content.native_names.end()));
    for (const auto& name : natives) EXPECT_TRUE(name.ends_with(target->native_file_suffix)) << name;
    // Asset objects are stored under a folder named by the first two characters of their hash, so
    // a hash starting "3f" lands in objects/3f/.
    for (const auto& h : content.asset_hashes)
      EXPECT_TRUE(std::filesystem::exists(game / "assets" / "objects" / h.substr(0, 2) / h)) << h;
    EXPECT_TRUE(std::filesystem::exists(game / "assets" / "indexes" / "19.json"));
    // Only the target's libraries were asked for, at most 16 at once.
    const std::string other = target == &platform::linux_x64_target() ? "natives-windows" : "natives-linux";
    for (const auto& r : fake.services.server().requests()) {
      EXPECT_EQ(r.path.find(other), std::string::npos) << r.path;
      EXPECT_EQ(r.path.find("natives-macos"), std::string::npos) << r.path;
    }
    EXPECT_LE(fake.services.server().max_in_flight(), 16);

    // Clearing the log makes total_requests count only the second run.
    fake.services.server().clear_requests();
    fakes::RecordingApp second_app;
    auto second = install(game.path(), second_app, "0.16.10", *target);
    ASSERT_TRUE(second) << second.error();
    // Zero requests means even the manifest is skipped when the version JSON is already cached.
    EXPECT_EQ(fake.services.server().total_requests(), 0u);
    // Nothing is left to fetch, so no 66 step is emitted and progress ends at 60.
    EXPECT_EQ(progress(second_app), steps_until(60));
    // The second result is built from disk alone and matches the first field by field.
    EXPECT_EQ(second->classpath, installed->classpath);
    EXPECT_EQ(second->mainClass, installed->mainClass);
    EXPECT_EQ(second->assetIndex, installed->assetIndex);
    EXPECT_EQ(second->jvmArgs, installed->jvmArgs);
    EXPECT_EQ(second->nativesDir, installed->nativesDir);
  }
}

// Delays each library reply by 25 ms so downloads overlap. It then checks that no more than 12
// were in flight and that at least 2 ran together; with no asset objects, the overlap comes from
// libraries only.
TEST(InstallGameVersion, LibrariesNeverMoreThanTwelveInFlight) {
  fakes::FakeGameInstall fake(fakes::GameContentOptions{.asset_count = 0});
  // Only routes under /libraries/ and /maven/ are slowed; their bodies are kept as served, so the
  // install still succeeds.
  for (const auto& [path, body] : fake.services.content().files)
    if (path.starts_with("/libraries/") || path.starts_with("/maven/"))
      fake.services.replace(path, Reply{.status = 200, .body = body, .content_type = "application/java-archive",
                                        .delay = 25ms});
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto installed = install(game.path(), app);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_LE(fake.services.server().max_in_flight(), 12);
  EXPECT_GE(fake.services.server().max_in_flight(), 2);
  EXPECT_EQ(progress(app), steps_until(60));  // an index without objects: no 66 step
}

// Makes the library at index 12 answer 404. The install fails with that download's error, while
// every other library is still written, so the batch runs to its end before reporting.
TEST(InstallGameVersion, OneFailedLibraryEndsItAfterTheOthersCompleted) {
  fakes::FakeGameInstall fake;
  const auto& content = fake.services.content();
  std::string broken = "/libraries/" + content.library_paths.at(12);
  fake.services.replace(broken, Reply::status_only(404));
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto installed = install(game.path(), app);
  ASSERT_FALSE(installed);
  std::string url = fake.services.base() + broken;
  // The text is "HTTP <url>: " followed by the HTTP client's own status message, which repeats the
  // url.
  EXPECT_EQ(installed.error(), "HTTP " + url + ": HTTP status client error (404 Not Found) for url (" + url + ")");
  // The failure happens during the library step, so progress stops at 48.
  EXPECT_EQ(progress(app), steps_until(48));
  for (std::size_t i = 0; i < content.library_paths.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(game / "libraries" / content.library_paths[i]), i != 12) << i;
  // The natives folder exists but stays empty, and no assets folder is created, so extraction and
  // assets come only after all libraries succeed.
  EXPECT_TRUE(std::filesystem::is_empty(game / "natives" / "1.21.4"));  // nothing extracted in that run
  EXPECT_FALSE(std::filesystem::exists(game / "assets"));
}

// One failure scenario. arrange alters the fake services or the game folder before the install.
// expected builds the error text from the arranged fake, since urls include its base. last_percent
// is the last progress step that must have been emitted.
struct ErrorCase {
  const char* label;
  std::function<void(fakes::FakeGameInstall&, const std::filesystem::path& game)> arrange;
  std::function<std::string(const fakes::FakeGameInstall&)> expected;  // exact text, or a prefix ending in "…"
  int last_percent;
};

// The fake server is destroyed on return, so its base url points at a port nothing answers on; the
// cases using it expect "error sending request" texts.
std::string dead_base() {
  fakes::FakeHttpServer gone;
  return gone.base();
}

// Each case gets its own fake services and empty game folder, so no case leaks into the next.
TEST(InstallGameVersion, ErrorTexts) {
  const std::string v = "1.21.4";
  const ErrorCase cases[] = {
      {"manifest unreachable",
       [](auto& f, auto&) { f.endpoints.edit([](core::Endpoints& t) { t.mojangMeta = dead_base(); }); },
       [](auto&) { return std::string("Mojang manifest: error sending request for url (http://127.0.0.1:…"); }, 28},
      {"manifest not JSON",
       [](auto& f, auto&) { f.services.replace(fakes::kManifestPath, Reply::json("<html>")); },
       [](auto&) { return std::string("error decoding response body: …"); }, 28},
      {"manifest status is not examined",
       [](auto& f, auto&) { f.services.replace(fakes::kManifestPath, Reply::json("{\"versions\":[]}", 500)); },
       [](auto&) { return std::string("Версия Minecraft 1.21.4 не найдена в Mojang"); }, 28},
      {"version not listed",
       [](auto& f, auto&) { f.services.replace(fakes::kManifestPath, Reply::json(R"({"versions":[{"id":"1.21.5","url":"x"}]})")); },
       [](auto&) { return std::string("Версия Minecraft 1.21.4 не найдена в Mojang"); }, 28},
      {"versions not a list",
       [](auto& f, auto&) { f.services.replace(fakes::kManifestPath, Reply::json(R"({"versions":{"id":"1.21.4"}})")); },
       [](auto&) { return std::string("Версия Minecraft 1.21.4 не найдена в Mojang"); }, 28},
      {"first match has no url, the second is not looked at",
       [](auto& f, auto&) {
         // Two entries share the id: the first has a number as url, the second a valid one. The
         // install still reports the version as not found, so only the first match is considered.
         json m = {{"versions", json::array({{{"id", "1.21.4"}, {"url", 7}},
                                             {{"id", "1.21.4"}, {"url", f.services.base() + f.services.content().version_json_path}}})}};
         f.services.replace(fakes::kManifestPath, Reply::json(m.dump()));
       },
       [](auto&) { return std::string("Версия Minecraft 1.21.4 не найдена в Mojang"); }, 28},
      {"version JSON unreachable",
       [](auto& f, auto&) {
         // The manifest itself is served but sends the version url to a dead server; that error
         // carries no manifest prefix.
         json m = {{"versions", json::array({{{"id", "1.21.4"}, {"url", dead_base() + "/v.json"}}})}};
         f.services.replace(fakes::kManifestPath, Reply::json(m.dump()));
       },
       [](auto&) { return std::string("error sending request for url (http://127.0.0.1:…"); }, 28},
      {"version JSON body cut",
       [](auto& f, auto&) {
         // 40000 spaces sent as a 200 body, with the connection dropped partway, make the body
         // read fail at step 28.
         f.services.replace(f.services.content().version_json_path,
                            Reply{.status = 200, .body = std::string(40000, ' '), .cut_mid_body = true});
       },
       [](auto&) { return std::string("error reading a body from connection for url (http://127.0.0.1:…"); }, 28},
      {"client url not a text",
       [](auto& f, auto&) {
         json version = f.services.content().version_json;
         // A number in place of the client url yields "No client jar url".
         version["downloads"]["client"]["url"] = 5;
         f.services.replace(f.services.content().version_json_path, Reply::json(version.dump()));
       },
       [](auto&) { return std::string("No client jar url"); }, 28},
      {"client jar missing",
       [](auto& f, auto&) { f.services.replace(f.services.content().client_jar_path, Reply::status_only(404)); },
       [](auto& f) { return "HTTP " + f.services.base() + f.services.content().client_jar_path + ": HTTP status client error (404 Not Found) for url (…"; }, 28},
      {"client jar with other bytes",
       [](auto& f, auto&) { f.services.replace(f.services.content().client_jar_path, Reply::bytes("other")); },
       [](auto& f) { return "SHA1 " + f.services.base() + f.services.content().client_jar_path + ": expected …"; }, 28},
      {"fabric meta 404",
       [](auto& f, auto&) { f.services.replace(f.services.content().profile_path, Reply::status_only(404)); },
       [](auto& f) { return "Fabric meta HTTP: HTTP status client error (404 Not Found) for url (" + f.services.base() + f.services.content().profile_path + ")"; }, 36},
      {"fabric meta unreachable",
       [](auto& f, auto&) { f.endpoints.edit([](core::Endpoints& t) { t.fabricMeta = dead_base(); }); },
       [](auto&) { return std::string("Fabric meta: error sending request for url (http://127.0.0.1:…"); }, 36},
      {"fabric profile body cut",
       [](auto& f, auto&) {
         // The same cut body for the loader profile moves the failure to step 36.
         f.services.replace(f.services.content().profile_path,
                            Reply{.status = 200, .body = std::string(40000, ' '), .cut_mid_body = true});
       },
       [](auto&) { return std::string("error reading a body from connection for url (http://127.0.0.1:…"); }, 36},
      {"fabric profile not JSON",
       [](auto& f, auto&) { f.services.replace(f.services.content().profile_path, Reply::json("{nope")); },
       [](auto&) { return std::string("[json.exception.parse_error.…"); }, 36},
      {"asset index missing",
       [](auto& f, auto&) { f.services.replace(f.services.content().asset_index_path, Reply::status_only(404)); },
       [](auto& f) { return "HTTP " + f.services.base() + f.services.content().asset_index_path + ": …"; }, 60},
      {"cached version JSON not UTF-8",
       [](auto&, const std::filesystem::path& game) { write(version_json_path(game), "{\"id\": \"\xff\xfe\"}"); },
       [](auto&) { return std::string("stream did not contain valid UTF-8"); }, 28},
      {"cached profile not JSON",
       [](auto&, const std::filesystem::path& game) { write(profile_path(game), "[1,"); },
       [](auto&) { return std::string("[json.exception.parse_error.…"); }, 36},
      {"version JSON cannot be written",
       [](auto&, const std::filesystem::path& game) { write(game / "versions", "a file, not a folder"); },
       [](auto&) { return fakes::system_text("Not a directory (os error 20)", 267); }, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fakes::FakeGameInstall fake;
    fakes::TempDir game;
    c.arrange(fake, game.path());
    fakes::RecordingApp app;
    auto installed = install(game.path(), app);
    ASSERT_FALSE(installed);
    std::string expected = c.expected(fake);
    // The ellipsis is a multi-byte UTF-8 character, so its byte length is cut, not a single byte;
    // "error decoding response body: …" becomes a prefix ending in ": ".
    if (expected.ends_with("…")) {
      expected.resize(expected.size() - std::string("…").size());
      EXPECT_TRUE(installed.error().starts_with(expected)) << installed.error();
    } else {
      EXPECT_EQ(installed.error(), expected);
    }
    // Each failure leaves the steps emitted up to its own last_percent, and none after.
    EXPECT_EQ(progress(app), steps_until(c.last_percent));
  }
}

// A 404 with an HTML body is saved as the version JSON and then fails to parse. The second call
// reads that saved file, makes no request and fails with the same parse error.
TEST(InstallGameVersion, AnHtmlPageForTheVersionJsonStaysAndFailsEveryLaterCall) {
  fakes::FakeGameInstall fake;
  fake.services.replace(fake.services.content().version_json_path,
                        Reply{.status = 404, .body = "<html>gone</html>", .content_type = "text/html"});
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto first = install(game.path(), app);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().starts_with("[json.exception.parse_error.")) << first.error();
  EXPECT_EQ(fakes::read_file(version_json_path(game.path()).string()), "<html>gone</html>");

  fake.services.server().clear_requests();
  auto second = install(game.path(), app);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(fake.services.server().total_requests(), 0u);
}

// A stray 0xFF byte in a fetched version JSON does not fail the install; the stored file holds the
// UTF-8 replacement character (EF BF BD) in its place.
TEST(InstallGameVersion, InvalidUtf8InAFetchedVersionJsonIsReplaced) {
  fakes::FakeGameInstall fake(fakes::GameContentOptions{.asset_count = 0});
  json version = fake.services.content().version_json;
  std::string body = version.dump();
  // Inserting after the opening brace makes "note" the first member. The trailing comma joins it
  // to the dumped members, which needs the version object to be non-empty.
  body.insert(1, "\"note\":\"a\xff" "b\",");
  fake.services.replace(fake.services.content().version_json_path, Reply::json(body));
  fakes::TempDir game;
  fakes::RecordingApp app;
  auto installed = install(game.path(), app);
  ASSERT_TRUE(installed) << installed.error();
  auto stored = fakes::read_file(version_json_path(game.path()).string());
  EXPECT_NE(stored.find("\"note\":\"a\xEF\xBF\xBD" "b\""), std::string::npos);
}

// A profile already cached at the 1.21.4-fabric path is used even though loader 0.17.0 is asked
// for. No profile request is made, and only the step text names 0.17.0.
TEST(InstallGameVersion, CachedProfileOfAnotherLoaderVersionIsUsed) {
  fakes::FakeGameInstall fake(fakes::GameContentOptions{.asset_count = 0});
  fakes::TempDir game;
  // mainClass is not a string, and the jvm list mixes strings with an object and a number, to show
  // which values are dropped.
  json profile = {{"mainClass", 42}, {"arguments", {{"jvm", json::array({"-Da=1", json::object(), 3, "-Db=2"})}}}};
  write(profile_path(game.path()), profile.dump());
  fakes::RecordingApp app;
  auto installed = install(game.path(), app, "0.17.0");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fake.services.server().count(fake.services.content().profile_path), 0u);
  EXPECT_EQ(progress(app).at(1), step("Проверка Fabric Loader 0.17.0...", 36));
  // A non-string mainClass falls back to kDefaultMainClass, and only the string jvm entries are
  // kept, in order.
  EXPECT_EQ(installed->mainClass, kDefaultMainClass);
  EXPECT_EQ(installed->jvmArgs, (std::vector<std::string>{"-Da=1", "-Db=2"}));
  // No Fabric libraries: the game's own alone, none of them shadowed by a Fabric one.
  auto game_only = collect_libraries(json::object(), fake.services.content().version_json, game / "libraries",
                                     platform::game_target());
  game_only.classpath.push_back(game / "versions" / "1.21.4" / "1.21.4.jar");
  EXPECT_EQ(installed->classpath, game_only.classpath);
}

// A cached version JSON with only an empty library list makes no manifest or client jar request.
// The asset index falls back to the version id, and the client jar path still ends the classpath
// though no file is there.
TEST(InstallGameVersion, VersionJsonWithoutClientDownloadOrAssetIndex) {
  for (const char* variant : {"no downloads", "downloads without client"}) {
    SCOPED_TRACE(variant);
    fakes::FakeGameInstall fake;
    fakes::TempDir game;
    json version = {{"libraries", json::array()}};
    if (std::string(variant) == "downloads without client") version["downloads"] = {{"server", {{"url", "x"}}}};
    write(version_json_path(game.path()), version.dump());
    fakes::RecordingApp app;
    auto installed = install(game.path(), app);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(installed->assetIndex, "1.21.4");
    EXPECT_EQ(installed->classpath.back(), game / "versions" / "1.21.4" / "1.21.4.jar");
    EXPECT_FALSE(std::filesystem::exists(installed->classpath.back()));
    EXPECT_EQ(fake.services.server().count(fake.services.content().client_jar_path), 0u);
    EXPECT_EQ(fake.services.server().count(fakes::kManifestPath), 0u);
  }
}

// Adds four library entries whose artifact paths climb out with "..", are absolute or carry a
// drive prefix, all pointing at one served url. The install succeeds without ever requesting that
// url or writing any of those files.
TEST(InstallGameVersion, UnsafeLibraryPathsAreNeverWrittenOutsideTheLibrariesFolder) {
  fakes::FakeGameInstall fake(fakes::GameContentOptions{.asset_count = 0});
  fake.services.server().on("GET", "/evil.jar", Reply::bytes("evil"));
  json version = fake.services.content().version_json;
  std::string evil = fake.services.base() + "/evil.jar";
  for (const char* path : {"../../outside.jar", "../escape.jar", "/tmp/vexo-absolute.jar", "C:/drive.jar"})
    version["libraries"].push_back(
        {{"name", std::string("evil:") + path + ":1"}, {"downloads", {{"artifact", {{"path", path}, {"url", evil}}}}}});
  fake.services.replace(fake.services.content().version_json_path, Reply::json(version.dump()));
  fakes::TempDir root;
  auto game = root / "game";
  fakes::RecordingApp app;
  auto installed = install(game, app);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fake.services.server().count("/evil.jar"), 0u);
  EXPECT_FALSE(std::filesystem::exists("/tmp/vexo-absolute.jar"));
  // The temp root must hold only the game folder, so "../../outside.jar" left nothing beside it.
  for (const auto& e : std::filesystem::directory_iterator(root.path())) EXPECT_EQ(e.path().filename(), "game");
  // "../escape.jar" under libraries would resolve into the game folder itself, one level up.
  for (const auto& e : std::filesystem::directory_iterator(game)) EXPECT_NE(e.path().filename(), "escape.jar");
}

// asset_index_of returns the assetIndex id only when it is a string other than "." or "..",
// without a slash or backslash and not like "C:x"; otherwise it returns the version given. "..."
// shows that only those exact dot names are refused. Non-string ids, a non-object assetIndex or a
// missing one fall back too.
TEST(VersionFields, AssetIndexMainClassAndJvmArgs) {
  const std::pair<const char*, const char*> index_cases[] = {
      {R"({"assetIndex":{"id":"19"}})", "19"},       {R"({"assetIndex":{"id":"."}})", "1.21.4"},
      {R"({"assetIndex":{"id":".."}})", "1.21.4"},   {R"({"assetIndex":{"id":"a/b"}})", "1.21.4"},
      {R"({"assetIndex":{"id":"a\\b"}})", "1.21.4"}, {R"({"assetIndex":{"id":"C:x"}})", "1.21.4"},
      {R"({"assetIndex":{"id":19}})", "1.21.4"},     {R"({"assetIndex":"19"})", "1.21.4"},
      {R"({})", "1.21.4"},                           {R"({"assetIndex":{"id":"..."}})", "..."},
  };
  for (const auto& [version, id] : index_cases) EXPECT_EQ(asset_index_of(json::parse(version), "1.21.4"), id) << version;
  EXPECT_EQ(main_class_of(json::parse(R"({"mainClass":"a.B"})")), "a.B");
  // main_class_of falls back to kDefaultMainClass for a null value or for a document that is not
  // an object.
  EXPECT_EQ(main_class_of(json::parse(R"({"mainClass":null})")), kDefaultMainClass);
  EXPECT_EQ(main_class_of(json::array()), kDefaultMainClass);
  // jvm_args_of yields nothing when jvm is not an array or arguments is not an object.
  EXPECT_TRUE(jvm_args_of(json::parse(R"({"arguments":{"jvm":"-Dx"}})")).empty());
  EXPECT_TRUE(jvm_args_of(json::parse(R"({"arguments":[]})")).empty());
}

}  // namespace
}  // namespace vexo::launch
