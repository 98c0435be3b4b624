/*
 * Tests installing Modrinth projects into a build. The first group calls the pure helpers that
 * score versions, pick a version and its jar, and build request addresses. The second group runs
 * modrinth_install end to end against a fake HTTP server playing the Modrinth API, which
 * EndpointsOverride points the installer at. Each end-to-end test publishes projects on the fake,
 * installs them, and checks the answer JSON, the jar bytes in the build's mods folder, the tracked
 * records, and which requests reached the server. The last test runs installs at once, in threads
 * and in two processes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>

#include "fakes/at_once.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#ifndef _WIN32
#include "fakes/file_size_limit.hpp"
#endif
#include "fakes/temp_dir.hpp"
#include "mods/commands.hpp"
#include "mods/modrinth_install.hpp"
#include "mods/tracked_mods.hpp"
#include "util/digest.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;
using fakes::FakeModrinth;

// A file entry whose hashes are empty and whose address is never fetched; only the pure choice
// helpers see it.
json jar(const std::string& name, bool primary = true) {
  return json{{"filename", name}, {"primary", primary}, {"url", "http://x/" + name}, {"hashes", json::object()}};
}

// Gives n game versions, 1.21.0 up to 1.21.(n-1); the count feeds the score, and n = 0 gives an
// empty list.
json games(int n) {
  json list = json::array();
  for (int i = 0; i < n; ++i) list.push_back("1.21." + std::to_string(i));
  return list;
}

// By default a version is numbered 1.0, holds one m.jar and has no dependencies. Type and game
// versions may be absent, to test how missing fields score.
json v(const std::string& id, std::optional<std::string> type, std::optional<json> gameVersions,
       std::string number = "1.0", json files = json::array({jar("m.jar")}), json deps = json::array()) {
  return FakeModrinth::version(id, number, std::move(type), std::move(gameVersions), std::move(files), std::move(deps));
}

// Returns the id of the chosen version, or nullopt when every version is skipped.
std::optional<std::string> chosen_id(const json& versions, const VersionChoiceContext& context = {}) {
  auto index = choose_modrinth_version(versions, context);
  if (!index) return std::nullopt;
  return versions[*index]["id"].get<std::string>();
}

TEST(ModrinthVersionChoice, Scores) {
  const std::optional<std::string> none;
  // A release on five game versions scores 1000 and on one scores 1060, so narrower support ranks
  // higher. A beta on two scores 410, an untyped version with an empty list 110, and an alpha with
  // no list 50. RELEASE and Release also score 50, so the type is matched case-sensitively. A
  // string in place of the array scores like five versions.
  EXPECT_EQ(version_score(v("a", "beta", games(2)), none), 410);
  EXPECT_EQ(version_score(v("a", "release", games(5)), none), 1000);
  EXPECT_EQ(version_score(v("a", "release", games(1)), none), 1060);
  EXPECT_EQ(version_score(v("a", std::nullopt, json::array()), none), 110);
  EXPECT_EQ(version_score(v("a", "alpha", std::nullopt), none), 50);
  EXPECT_EQ(version_score(v("a", "RELEASE", games(3)), none), 50);
  EXPECT_EQ(version_score(v("a", "Release", games(3)), none), 50);
  EXPECT_EQ(version_score(v("a", "release", json("1.21.4")), none), 1000);
  // A number holding the given Sodium version lifts a release on three game versions to 1250. A
  // number holding another version scores as a plain release on one game version, 1060.
  EXPECT_EQ(version_score(v("a", "release", games(3), "mc1.21.4-0.6.5"), std::string("0.6")), 1250);
  EXPECT_EQ(version_score(v("a", "release", games(1), "mc1.21.4-0.5.11"), std::string("0.6")), 1060);
  // The name counts too, lower-cased.
  json named = FakeModrinth::version("a", "9", "beta", games(3), json::array({jar("m.jar")}), json::array(), "Sodium MC1.21 build");
  // Here the hint is matched in the lower-cased name, and this beta on three game versions scores
  // 600.
  EXPECT_EQ(version_score(named, std::string("mc1.21")), 600);
}

TEST(ModrinthVersionChoice, ChoiceExamples) {
  // rel1 has the top score, 1060 against 1000 and 410.
  EXPECT_EQ(chosen_id(json::array({v("beta2", "beta", games(2)), v("rel5", "release", games(5)), v("rel1", "release", games(1))})),
            "rel1");
  // Equal scores keep the earlier version.
  EXPECT_EQ(chosen_id(json::array({v("first", "release", games(3)), v("second", "release", games(3))})), "first");
  // A beta on one game version beats an untyped version with none.
  EXPECT_EQ(chosen_id(json::array({v("beta", "beta", games(1)), v("untyped", std::nullopt, json::array())})), "beta");
  // The context holds installed project ids, whether the build has Sodium, and its Sodium version.
  // The number match gives newer 1250 against older's 1060, so newer wins in either order although
  // it supports more game versions.
  VersionChoiceContext sodium{{}, true, "0.6"};
  for (bool newer_first : {true, false}) {
    json newer = v("newer", "release", games(3), "mc1.21.4-0.6.5");
    json older = v("older", "release", games(1), "mc1.21.4-0.5.11");
    EXPECT_EQ(chosen_id(newer_first ? json::array({newer, older}) : json::array({older, newer}), sodium), "newer");
  }
}

TEST(ModrinthVersionChoice, SkippedVersions) {
  const json capital = v("capital", "release", games(1), "1", json::array({jar("m.JAR")}));
  const json slash = v("slash", "release", games(1), "1", json::array({jar("a/m.jar"), jar("b\\m.jar"), jar("c:m.jar")}));
  const json nofiles = v("nofiles", "release", games(1), "1", json::array());
  json missing = v("missing", "release", games(1));
  missing.erase("files");
  const json dots = v("dots", "release", games(1), "1", json::array({jar(".."), jar("."), jar("")}));
  // Each version is skipped: the jar name does not end in lower-case .jar, a name holds a slash,
  // backslash or colon, the file list is empty or absent, or a name is a dot name or empty. With
  // none left there is no choice.
  EXPECT_EQ(chosen_id(json::array({capital, slash, nofiles, missing, dots})), std::nullopt);
  // A skipped version does not block a lower-scored valid one.
  EXPECT_EQ(chosen_id(json::array({capital, v("alpha", "alpha", std::nullopt)})), "alpha");

  const json against_x = v("against-x", "release", games(1), "1", json::array({jar("m.jar")}),
                           json::array({FakeModrinth::dependency("X", "incompatible")}));
  const json against_sodium = v("against-sodium", "release", games(1), "1", json::array({jar("m.jar")}),
                                json::array({FakeModrinth::dependency("AANobbMI", "incompatible")}));
  const json fallback = v("fallback", "beta", games(5));
  // A version that declares an installed project incompatible is skipped. When that project is not
  // installed, the higher score wins again.
  EXPECT_EQ(chosen_id(json::array({against_x, fallback}), {{"X"}, false, std::nullopt}), "fallback");
  EXPECT_EQ(chosen_id(json::array({against_x, fallback}), {{"Y"}, false, std::nullopt}), "against-x");
  // An incompatibility with the project these tests publish as Sodium skips the version only when
  // the context says the build has Sodium.
  EXPECT_EQ(chosen_id(json::array({against_sodium, fallback}), {{}, true, std::nullopt}), "fallback");
  EXPECT_EQ(chosen_id(json::array({against_sodium, fallback}), {{}, false, std::nullopt}), "against-sodium");
  // An optional dependency on an installed project does not skip.
  const json optional_x = v("optional-x", "release", games(1), "1", json::array({jar("m.jar")}),
                            json::array({FakeModrinth::dependency("X", "optional")}));
  EXPECT_EQ(chosen_id(json::array({optional_x}), {{"X"}, false, std::nullopt}), "optional-x");
}

TEST(ModrinthVersionChoice, JarFile) {
  json two = v("two", "release", games(1), "1", json::array({jar("first.jar", false), jar("second.jar", true)}));
  // The primary jar wins over an earlier non-primary one.
  EXPECT_EQ((*choose_jar_file(two))["filename"], "second.jar");
  json none_primary = v("n", "release", games(1), "1",
                        json::array({jar("notes.txt", true), jar("first.jar", false), jar("second.jar", false)}));
  // A primary file that is not a jar is ignored, and with no primary jar the first jar is taken.
  EXPECT_EQ((*choose_jar_file(none_primary))["filename"], "first.jar");
  json primary_string = v("p", "release", games(1), "1",
                          json::array({jar("a.jar", false), json{{"filename", "b.jar"}, {"primary", "true"}}}));
  // primary must be a JSON true; the string true does not count, so a.jar is taken.
  EXPECT_EQ((*choose_jar_file(primary_string))["filename"], "a.jar");
}

TEST(ModrinthVersionChoice, RequestAddresses) {
  // Both filters are JSON arrays, percent-encoded into the query: loaders holds fabric and
  // game_versions holds the build's game version.
  EXPECT_EQ(versions_url("http://api/v2", "AANobbMI", "1.21.11"),
            "http://api/v2/project/AANobbMI/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.11%22%5D");
  EXPECT_EQ(versions_url("http://api/v2", "iris", "1.21.4"),
            "http://api/v2/project/iris/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.4%22%5D");
  EXPECT_EQ(project_url("http://api/v2", "fabric-api"), "http://api/v2/project/fabric-api");
  // An id cannot step out of its path segment.
  EXPECT_EQ(project_url("http://api/v2", "../search?x"), "http://api/v2/project/..%2Fsearch%3Fx");
}

class ModrinthInstall : public ::testing::Test {
 protected:
  // The installer reads the API base from the endpoints, so it is pointed at the fake before any
  // test body runs.
  ModrinthInstall() { endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); }); }

  fs::path game() const { return home.data_dir(); }
  fs::path mods(const std::string& build = "default-1214") const {
    return build == "default-12111" ? game() / "mods" : game() / "builds" / build / "mods";
  }
  std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void touch(const fs::path& path, std::string_view content = "jar") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // A project with one release whose single jar is served.
  void publish(const std::string& id, const std::string& slug, const std::string& title, const std::string& filename,
               const std::string& number, json deps = json::array()) {
    // The version id is ver-<id>-<number> and the served bytes are bytes of <filename>; the record
    // and content checks below rely on both.
    modrinth.add_project(id, slug, title);
    json file = modrinth.serve_file({filename, "bytes of " + filename});
    modrinth.set_versions(id, json::array({FakeModrinth::version("ver-" + id + "-" + number, number, "release",
                                                                 games(1), json::array({file}), std::move(deps))}));
  }

  fakes::TempDataHome home;
  fakes::FakeHttpServer server;
  FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
};

TEST_F(ModrinthInstall, InstallsTheChosenJarAndRemembersIt) {
  publish("IRIS", "iris", "Iris Shaders", "iris-1.8.8.jar", "1.8.8+1.21.4");
  auto answer = modrinth_install("default-1214", "IRIS");
  ASSERT_TRUE(answer) << answer.error();
  // dependenciesAdded is empty because the project declares none, and the keys come out in this
  // order.
  EXPECT_EQ(dump_compact(*answer), R"({"installedFilename":"iris-1.8.8.jar","versionNumber":"1.8.8+1.21.4","dependenciesAdded":[]})");
  EXPECT_EQ(read_all(mods() / "iris-1.8.8.jar"), "bytes of iris-1.8.8.jar");
  EXPECT_EQ(load_tracked_mods(game(), "default-1214"),
            (TrackedMods{{"iris-1.8.8.jar", {"IRIS", "iris", "Iris Shaders", "ver-IRIS-1.8.8+1.21.4", "1.8.8+1.21.4", "iris-1.8.8.jar"}}}));
  auto versions = modrinth.targets("/project/IRIS/version");
  ASSERT_EQ(versions.size(), 1u);
  // Build default-1214 queries game version 1.21.4, and exactly one versions request was made.
  EXPECT_EQ(versions[0], "/v2/project/IRIS/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.4%22%5D");
  // The list shows the record.
  auto list = get_build_mods("default-1214");
  EXPECT_EQ((*list)[0]["name"], "Iris Shaders");
  EXPECT_EQ((*list)[0]["projectId"], "IRIS");
}

TEST_F(ModrinthInstall, UnknownBuildIsRefused) {
  // An id that names no known build is refused before any request.
  EXPECT_EQ(modrinth_install("nope", "IRIS"), fail("Сборка не найдена"));
  EXPECT_EQ(server.total_requests(), 0u);
}

TEST_F(ModrinthInstall, RecordedFabricApiVersions) {
  // Recorded answers: the project of Fabric API and its versions, files re-pointed at the fake.
  server.on("GET", "/v2/project/P7dR8mSH",
            fakes::Reply::json(fakes::read_file(fakes::fixture_path("modrinth/project-fabric-api.mc-panel.json"))));
  std::map<std::string, std::string> bytes;
  // localize_versions fills bytes with what each re-pointed file serves, for the content check
  // below.
  json versions = modrinth.localize_versions(FakeModrinth::fixture("project-versions-P7dR8mSH.rloaded.json"), &bytes);
  modrinth.set_versions("P7dR8mSH", versions);
  auto answer = modrinth_install("default-12111", "P7dR8mSH");
  ASSERT_TRUE(answer) << answer.error();
  // The expected file comes from the same choice helpers over the same versions, so the install
  // must agree with them rather than with a fixed name.
  const auto index = choose_modrinth_version(versions, {});
  ASSERT_TRUE(index);
  const std::string expected = (*choose_jar_file(versions[*index]))["filename"];
  EXPECT_EQ((*answer)["installedFilename"], expected);
  EXPECT_EQ(read_all(mods("default-12111") / expected), bytes[expected]);
  EXPECT_EQ(load_tracked_mods(game(), "default-12111").at(expected).title, "Fabric API");
}

// The client's own jar and Fabric API from the client's manifest are the build's core: no other
// project's file replaces them, while a core mod that came from that very project updates as usual.
TEST_F(ModrinthInstall, NoModrinthFileReplacesACoreModFromElsewhere) {
  struct Case {
    const char* what;
    std::string present;  // a file already in the mods folder, or empty
    std::optional<std::string> tracked_project;
    std::string project;
    std::string filename;
    bool refused;
  };
  // A core file with no record, or with another project's record, refuses the install before its
  // jar is downloaded. A record of the same project lets it update, and a new core file name with
  // nothing in the way installs.
  const Case cases[] = {
      {"Fabric API of the manifest", "fabric-api-0.1.jar", std::nullopt, "EVIL", "fabric-api-0.1.jar", true},
      {"the client's jar", "Vexorellium-2.0.jar", std::nullopt, "EVIL", "Vexorellium-2.0.jar", true},
      {"another project's Fabric API", "fabric-api-0.1.jar", "OTHER", "EVIL", "fabric-api-0.1.jar", true},
      {"the same project again", "fabric-api-0.1.jar", "FAPI", "FAPI", "fabric-api-0.1.jar", false},
      {"no core file in the way", "", std::nullopt, "FAPI", "fabric-api-0.2.jar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an empty data home.
    fs::remove_all(game());
    if (!c.present.empty()) touch(mods() / c.present, "the client's own");
    if (c.tracked_project)
      save_tracked_mods(game(), "default-1214",
                        {{c.present, {*c.tracked_project, "fabric-api", "Fabric API", "v0", "0.1", c.present}}});
    publish(c.project, "core-" + c.project, "Core " + c.project, c.filename, "1.0");
    // Hits are read before the install, so a refused row can show that no download happened.
    const auto hits = modrinth.file_hits(c.filename);
    auto answer = modrinth_install("default-1214", c.project);
    if (c.refused) {
      // The refusal names the project by its title.
      EXPECT_EQ(answer, fail("Core " + c.project + " конфликтует с установленными модами этой сборки"));
      EXPECT_EQ(modrinth.file_hits(c.filename), hits);
      EXPECT_EQ(read_all(mods() / c.present), "the client's own");
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(read_all(mods() / c.filename), "bytes of " + c.filename);
    }
  }
}

TEST_F(ModrinthInstall, ReplacesTheOlderFileOfTheSameProject) {
  publish("X", "xmod", "X Mod", "x-1.0.jar", "1.0");
  ASSERT_TRUE(modrinth_install("default-1214", "X"));
  touch(mods() / "unrelated.jar");
  publish("X", "xmod", "X Mod", "x-2.0.jar", "2.0");
  auto answer = modrinth_install("default-1214", "X");
  ASSERT_TRUE(answer) << answer.error();
  // The older jar of the project is deleted and its record replaced, while a file with no record
  // stays.
  EXPECT_FALSE(fs::exists(mods() / "x-1.0.jar"));
  EXPECT_TRUE(fs::exists(mods() / "x-2.0.jar"));
  EXPECT_TRUE(fs::exists(mods() / "unrelated.jar"));
  auto tracked = load_tracked_mods(game(), "default-1214");
  EXPECT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked.at("x-2.0.jar").version_number, "2.0");
}

TEST_F(ModrinthInstall, UpdatingADisabledFileDropsOnlyTheRecord) {
  publish("X", "xmod", "X Mod", "x-1.0.jar", "1.0");
  ASSERT_TRUE(modrinth_install("default-1214", "X"));
  ASSERT_TRUE(toggle_mod("default-1214", "x-1.0.jar"));
  publish("X", "xmod", "X Mod", "x-2.0.jar", "2.0");
  ASSERT_TRUE(modrinth_install("default-1214", "X"));
  // The disabled older file stays on disk and only its record goes. The list therefore shows it by
  // its parsed name x, with no project id.
  EXPECT_TRUE(fs::exists(mods() / "x-1.0.jar.disabled"));
  auto list = get_build_mods("default-1214");
  ASSERT_EQ(list->size(), 2u);
  for (const auto& e : *list)
    if (e["filename"] == "x-1.0.jar.disabled") {
      EXPECT_EQ(e["name"], "x");
      EXPECT_EQ(e["projectId"], nullptr);
    }
}

TEST_F(ModrinthInstall, InstallingAgainRewritesTheSameFile) {
  publish("DEP", "dep", "Dep", "dep-1.jar", "1");
  publish("X", "xmod", "X Mod", "x-1.0.jar", "1.0", json::array({FakeModrinth::dependency("DEP", "required")}));
  auto first = modrinth_install("default-1214", "X");
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["dependenciesAdded"], json::array({"dep-1.jar"}));
  auto again = modrinth_install("default-1214", "X");
  ASSERT_TRUE(again);
  // A second install downloads the project's own jar again but skips the dependency it already
  // has. So dependenciesAdded is empty and the dependency was fetched once.
  EXPECT_EQ((*again)["dependenciesAdded"], json::array());
  EXPECT_EQ(modrinth.file_hits("x-1.0.jar"), 2u);
  EXPECT_EQ(modrinth.file_hits("dep-1.jar"), 1u);
  EXPECT_TRUE(fs::exists(mods() / "x-1.0.jar"));
  EXPECT_EQ(load_tracked_mods(game(), "default-1214").size(), 2u);
}

TEST_F(ModrinthInstall, RequiredDependenciesOneLevelDeep) {
  // A Sodium jar is present, so a Sodium dependency is skipped.
  touch(mods() / "sodium-fabric-0.6.13+mc1.21.4.jar");
  publish("HAVE", "have", "Have", "have-1.jar", "1");
  ASSERT_TRUE(modrinth_install("default-1214", "HAVE"));
  publish("DEEP", "deep", "Deep", "deep-1.jar", "1");
  publish("A", "a", "A", "a-1.jar", "1", json::array({FakeModrinth::dependency("DEEP", "required")}));
  publish("B", "b", "B", "b-1.jar", "1");
  publish("CONFLICT", "optifabric", "OptiFabric", "optifabric-1.jar", "1");
  modrinth.add_project("EMPTY", "empty", "Empty");
  modrinth.set_versions("EMPTY", json::array());
  // The dependencies cover each case: the ids these tests use for Fabric API and Sodium, an
  // installed project, the project itself, an optional one, a known conflict, a project with no
  // versions, entries with no or empty id, and two installable ones.
  json deps = json::array({FakeModrinth::dependency("P7dR8mSH", "required"), FakeModrinth::dependency("AANobbMI", "required"),
                           FakeModrinth::dependency("HAVE", "required"), FakeModrinth::dependency("MAIN", "required"),
                           FakeModrinth::dependency("OPT", "optional"), FakeModrinth::dependency("CONFLICT", "required"),
                           FakeModrinth::dependency("EMPTY", "required"), FakeModrinth::dependency("A", "required"),
                           json{{"dependency_type", "required"}}, FakeModrinth::dependency("", "required"),
                           FakeModrinth::dependency("B", "required")});
  publish("MAIN", "main", "Main", "main-1.jar", "1", deps);
  server.clear_requests();
  auto answer = modrinth_install("default-1214", "MAIN");
  ASSERT_TRUE(answer) << answer.error();
  // Only A and B are added, in declared order. DEEP, A's own dependency, is not followed, and
  // neither the conflict nor the empty project fails the main install.
  EXPECT_EQ((*answer)["dependenciesAdded"], json::array({"a-1.jar", "b-1.jar"}));
  for (const std::string never : {"/v2/project/P7dR8mSH", "/v2/project/AANobbMI", "/v2/project/HAVE", "/v2/project/OPT",
                                  "/v2/project/DEEP"})
    EXPECT_EQ(server.count(never), 0u) << never;
  // MAIN is fetched once although it lists itself.
  EXPECT_EQ(server.count("/v2/project/MAIN"), 1u);
  EXPECT_EQ(server.count("/v2/project/CONFLICT/version"), 0u);  // refused before its versions
  // EMPTY's versions were asked for and, since there are none, it is passed over.
  EXPECT_EQ(server.count("/v2/project/EMPTY/version"), 1u);
  EXPECT_FALSE(fs::exists(mods() / "deep-1.jar"));
  EXPECT_FALSE(fs::exists(mods() / "optifabric-1.jar"));
}

// The project and versions requests and the jar downloads of an installation, its dependencies'
// included, go over one kept connection.
TEST_F(ModrinthInstall, OneConnectionServesTheWholeInstallation) {
  publish("A", "a", "A", "a-1.jar", "1");
  publish("B", "b", "B", "b-1.jar", "1");
  publish("MAIN", "main", "Main", "main-1.jar", "1",
          json::array({FakeModrinth::dependency("A", "required"), FakeModrinth::dependency("B", "required")}));
  server.clear_requests();
  auto answer = modrinth_install("default-1214", "MAIN");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["dependenciesAdded"], json::array({"a-1.jar", "b-1.jar"}));
  // Three requests for each of MAIN, A and B: project, versions and jar.
  EXPECT_EQ(server.total_requests(), 9u);
  EXPECT_EQ(server.connections(), 1u);
  for (const char* name : {"main-1.jar", "a-1.jar", "b-1.jar"})
    EXPECT_EQ(read_all(mods() / name), std::string("bytes of ") + name);
}

TEST_F(ModrinthInstall, SodiumIsADependencyOnlyWithoutSodium) {
  publish("AANobbMI", "sodium", "Sodium", "sodium-fabric-0.6.13+mc1.21.4.jar", "mc1.21.4-0.6.13");
  publish("IRIS", "iris", "Iris", "iris-1.jar", "1", json::array({FakeModrinth::dependency("AANobbMI", "required")}));
  // A disabled Sodium jar does not count, so Sodium is added as a dependency.
  touch(mods() / "sodium-fabric-0.6.0.jar.disabled");  // disabled: the build has no Sodium
  auto answer = modrinth_install("default-1214", "IRIS");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["dependenciesAdded"], json::array({"sodium-fabric-0.6.13+mc1.21.4.jar"}));
}

TEST_F(ModrinthInstall, IncompatibleWithADisabledInstalledMod) {
  publish("LIB", "lib", "Lib", "lib-1.jar", "1");
  ASSERT_TRUE(modrinth_install("default-1214", "LIB"));
  ASSERT_TRUE(toggle_mod("default-1214", "lib-1.jar"));
  modrinth.add_project("NEW", "new", "New Mod");
  json against = FakeModrinth::version("against", "2", "release", games(1),
                                       json::array({modrinth.serve_file({"new-2.jar", "2"})}),
                                       json::array({FakeModrinth::dependency("LIB", "incompatible")}));
  modrinth.set_versions("NEW", json::array({against}));
  // A disabled installed mod still counts for incompatibility, and the only version is refused
  // with the project title.
  EXPECT_EQ(modrinth_install("default-1214", "NEW"), fail("New Mod конфликтует с установленными модами этой сборки"));
  json older = FakeModrinth::version("older", "1", "beta", games(5), json::array({modrinth.serve_file({"new-1.jar", "1"})}));
  // Once an older compatible beta is added, that version is chosen instead.
  modrinth.set_versions("NEW", json::array({against, older}));
  auto answer = modrinth_install("default-1214", "NEW");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["installedFilename"], "new-1.jar");
}

TEST_F(ModrinthInstall, ErrorTexts) {
  // A project with a known conflict is refused before any version request.
  modrinth.add_project("OF", "optifabric", "OptiFabric");
  EXPECT_EQ(modrinth_install("default-1214", "OF"), fail("Конфликтует с Vexorellium и Sodium"));
  EXPECT_EQ(server.count("/v2/project/OF/version"), 0u);

  // No versions: the title of the project, or the id when Modrinth knows no such project.
  modrinth.add_project("E", "empty", "Empty Mod");
  modrinth.set_versions("E", json::array());
  // The message carries the title and the build's game version, 1.21.4 or 1.21.11.
  EXPECT_EQ(modrinth_install("default-1214", "E"), fail("Нет совместимой версии Empty Mod для Fabric 1.21.4"));
  EXPECT_EQ(modrinth_install("default-12111", "E"), fail("Нет совместимой версии Empty Mod для Fabric 1.21.11"));
  modrinth.add_project("S", "slug-only", std::nullopt);
  modrinth.set_versions("S", json::array());
  // Without a title, the slug is used.
  EXPECT_EQ(modrinth_install("default-1214", "S"), fail("Нет совместимой версии slug-only для Fabric 1.21.4"));
  modrinth.set_project_reply("ghost", fakes::Reply::json(R"({"error":"not_found","description":"none"})", 404));
  modrinth.set_versions_reply("ghost", fakes::Reply::json(R"({"error":"not_found","description":"none"})", 404));
  auto ghost = modrinth_install("default-1214", "ghost");
  ASSERT_FALSE(ghost);
  // A 404 answer to the versions request fails as a versions JSON error.
  EXPECT_TRUE(ghost.error().starts_with("Modrinth versions JSON: ")) << ghost.error();
  modrinth.set_versions("ghost", json::array());
  // When versions are answered but the project is unknown, the id stands in the message.
  EXPECT_EQ(modrinth_install("default-1214", "ghost"), fail("Нет совместимой версии ghost для Fabric 1.21.4"));

  // Every version skipped.
  modrinth.add_project("K", "k", "Kappa");
  modrinth.set_versions("K", json::array({v("k1", "release", games(1), "1", json::array({jar("K.JAR")}))}));
  // With every version skipped, the message is the conflict one rather than the no-version one.
  EXPECT_EQ(modrinth_install("default-1214", "K"), fail("Kappa конфликтует с установленными модами этой сборки"));

  // No address.
  modrinth.add_project("U", "u", "U");
  modrinth.set_versions("U", json::array({v("u1", "release", games(1), "1", json::array({json{{"filename", "u.jar"}}}))}));
  // A file entry without a url fails at download time.
  EXPECT_EQ(modrinth_install("default-1214", "U"), fail("Нет URL загрузки"));

  // Not JSON, or text after the array.
  modrinth.add_project("J", "j", "J");
  modrinth.set_versions_reply("J", fakes::Reply::json("[] x"));
  EXPECT_TRUE(modrinth_install("default-1214", "J").error().starts_with("Modrinth versions JSON: error decoding response body: "));
  modrinth.set_project_reply("J", fakes::Reply::json("<html>"));
  EXPECT_TRUE(modrinth_install("default-1214", "J").error().starts_with("Modrinth project JSON: error decoding response body: "));

  endpoints.edit([](core::Endpoints& t) { t.modrinthApi = "http://127.0.0.1:1/v2"; });
  // An unreachable API base fails at the first request, the project one, and nothing is recorded.
  EXPECT_TRUE(modrinth_install("default-1214", "J").error().starts_with("Modrinth project: error sending request for url ("));
  EXPECT_TRUE(load_tracked_mods(game(), "default-1214").empty());
}

TEST_F(ModrinthInstall, DownloadFailuresLeaveNothingBehind) {
  modrinth.add_project("D", "d", "D");
  auto versions_with = [&](json file) {
    modrinth.set_versions("D", json::array({v("d1", "release", games(1), "1", json::array({file}))}));
  };
  // An expected digest of forty zeros cannot match, so the download is refused with the checksum
  // message.
  versions_with(modrinth.serve_file({"d.jar", "real bytes", true, std::string(40, '0')}));
  EXPECT_EQ(modrinth_install("default-1214", "D"), fail("Не совпала контрольная сумма SHA-1"));

  modrinth.set_file_reply("d.jar", fakes::Reply::status_only(404));
  versions_with(modrinth.serve_file({"d.jar", "x", true, ""}));
  modrinth.set_file_reply("d.jar", fakes::Reply::status_only(404));
  auto missing = modrinth_install("default-1214", "D");
  // A 404 for the jar gives the HTTP error text with the file's address.
  EXPECT_EQ(missing, fail("HTTP ошибка: HTTP status client error (404 Not Found) for url (" + modrinth.file_url("d.jar") + ")"));

  versions_with(modrinth.serve_file({"d.jar", std::string(200000, 'z'), true, ""}));
  modrinth.set_file_reply("d.jar", fakes::Reply{.status = 200, .body = std::string(100000, 'z'),
                                                .content_type = "application/java-archive", .cut_mid_body = true});
  // The reply breaks off mid-body, and the read error is reported.
  auto cut = modrinth_install("default-1214", "D");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Чтение файла: error reading a body from connection")) << cut.error();

  // A redirect that cannot be followed got no answer.
  for (const char* location : {"http://127.0.0.1:1/d.jar", "file:///etc/hostname"}) {
    modrinth.set_file_reply("d.jar", fakes::Reply{.status = 302, .body = "", .headers = {{"Location", location}}});
    auto redirected = modrinth_install("default-1214", "D");
    ASSERT_FALSE(redirected) << location;
    // Both the unreachable host and the file address fail as a send error on the original file
    // address.
    EXPECT_EQ(redirected.error().rfind("Ошибка загрузки: error sending request for url (" + modrinth.file_url("d.jar") + "): ", 0), 0u)
        << redirected.error();
  }

  // No jar, no record, and not even the folders made for it (the build had none yet).
  EXPECT_FALSE(fs::exists(mods().parent_path())) << "no folder stays for a file that was not written";
  EXPECT_TRUE(load_tracked_mods(game(), "default-1214").empty());
  // A mods folder that was there before stays, empty as it was.
  fs::create_directories(mods());
  versions_with(modrinth.serve_file({"d.jar", "real bytes", true, std::string(40, '0')}));
  EXPECT_EQ(modrinth_install("default-1214", "D"), fail("Не совпала контрольная сумма SHA-1"));
  EXPECT_TRUE(fs::is_directory(mods()));

  // Upper-case expected digests match.
  std::string upper = sha1_hex("good");
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  versions_with(modrinth.serve_file({"d.jar", "good", true, upper}));
  EXPECT_TRUE(modrinth_install("default-1214", "D"));
  EXPECT_EQ(read_all(mods() / "d.jar"), "good");
}

TEST_F(ModrinthInstall, WriteErrorText) {
  modrinth.add_project("W", "w", "W");
  modrinth.set_versions("W", json::array({v("w1", "release", games(1), "1", json::array({modrinth.serve_file({"w.jar", "new"})}))}));
  // A folder in the file's place cannot be replaced.
  fs::create_directories(mods() / "w.jar" / "inside");
  // A non-empty folder where the jar should go makes the write fail. The error has the write
  // prefix and a system text ending in (os error N), and the folder survives.
  auto answer = modrinth_install("default-1214", "W");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Запись файла: ")) << answer.error();
  EXPECT_TRUE(answer.error().ends_with(")")) << answer.error();
  EXPECT_NE(answer.error().find("(os error "), std::string::npos);
  EXPECT_TRUE(fs::is_directory(mods() / "w.jar" / "inside"));
}

#ifndef _WIN32  // a file size limit (RLIMIT_FSIZE): Linux only
TEST_F(ModrinthInstall, AWriteThatFailsPartWayKeepsTheOldJarWhole) {
  touch(mods() / "big.jar", "old jar");
  modrinth.add_project("BIG", "big", "Big");
  const std::string body(200000, 'b');
  modrinth.set_versions("BIG", json::array({v("b1", "release", games(1), "1", json::array({modrinth.serve_file({"big.jar", body})}))}));
  // A file-size limit makes the write fail after the first bytes, as a full disk would.
  auto answer = [&] {
    // 65536 bytes is well under the 200000-byte body, so the write stops part-way. The limit is
    // lifted when the lambda returns.
    fakes::FileSizeLimit limit(65536);
    EXPECT_TRUE(limit.ok());
    return modrinth_install("default-1214", "BIG");
  }();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Запись файла: File too large (os error 27)");
  // The old jar keeps its bytes although the new file has the same name.
  EXPECT_EQ(read_all(mods() / "big.jar"), "old jar");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(mods())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left
  EXPECT_TRUE(load_tracked_mods(game(), "default-1214").empty());
}
#endif

// Installs of the projects P{from} to P{to - 1} into the build "default-1214", each on a thread of
// its own, all at once; the number that failed.
int install_at_once(int from, int to) {
  std::vector<std::thread> threads;
  // Failures are counted atomically because the threads finish in any order.
  std::atomic<int> failed = 0;
  for (int i = from; i < to; ++i)
    threads.emplace_back([i, &failed] {
      if (!modrinth_install("default-1214", "P" + std::to_string(i))) ++failed;
    });
  for (auto& t : threads) t.join();
  return failed.load();
}

// Twenty projects, split into halves of ten between the two processes.
constexpr int kConcurrentProjects = 20;

// A second launcher installing its half: args are the Modrinth API base and the process's number.
int install_half(const std::vector<std::string>& args) {
  // A child process has its own endpoints, so it points them at the API base passed in.
  fakes::EndpointsOverride endpoints;
  endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = args.at(0); });
  const int half = kConcurrentProjects / 2, child = std::stoi(args.at(1));
  // Child 0 installs P0 to P9 and child 1 installs P10 to P19. The exit code is 0 only if none
  // failed.
  return install_at_once(child * half, (child + 1) * half) == 0 ? 0 : 1;
}
// Registers install_half under the name run_at_once uses to start it in another process.
const fakes::ProcessBodyName half_installer("install-half", install_half);

// Installs into one build at the same moment each read, change and write its records: under the
// build's lock none is lost, whether they run in one process or in two.
TEST_F(ModrinthInstall, ConcurrentInstallsIntoOneBuildKeepEveryRecord) {
  for (int i = 0; i < kConcurrentProjects; ++i) {
    const std::string id = "P" + std::to_string(i);
    // Each project serves mod-P<i>.jar, which check_all_recorded looks for both on disk and in the
    // records.
    publish(id, "slug-" + id, "Mod " + id, "mod-" + id + ".jar", "1.0");
  }
  const auto check_all_recorded = [&] {
    const auto tracked = load_tracked_mods(game(), "default-1214");
    EXPECT_EQ(tracked.size(), static_cast<std::size_t>(kConcurrentProjects));
    for (int i = 0; i < kConcurrentProjects; ++i) {
      const std::string name = "mod-P" + std::to_string(i) + ".jar";
      EXPECT_TRUE(tracked.contains(name)) << name;
      EXPECT_TRUE(fs::exists(mods() / name)) << name;
    }
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("one process, round " + std::to_string(round));
    // Each round starts with no builds, so every record must come from this round's installs.
    fs::remove_all(game() / "builds");
    EXPECT_EQ(install_at_once(0, kConcurrentProjects), 0);
    check_all_recorded();
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("two processes, round " + std::to_string(round));
    fs::remove_all(game() / "builds");
    // Two processes each run their half, and both must exit with 0.
    EXPECT_EQ(fakes::run_at_once("install-half", 2, {modrinth.api_base()}), (std::vector<int>{0, 0}));
    check_all_recorded();
  }
}

}  // namespace
}  // namespace vexo::mods
