/*
 * Tests for the mod search code. The pure helpers are covered first: building the search URL,
 * mapping a build edition to a game version, and turning an API answer into hit records with
 * installed marks and conflict reasons. The modrinth_search command is then run end to end against
 * a local fake HTTP server. The ModrinthSearchCommand fixture points the API endpoint at that
 * server, and TempDataHome supplies the data directory whose mods folders are scanned.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/fake_modrinth.hpp"
#include "fakes/temp_dir.hpp"
#include "mods/commands.hpp"
#include "mods/modrinth_search.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

// Percent-encoded facets array for game version 1.21.11, used both for URL expectations and for
// the targets the fake server records.
const std::string kFacets1_21_11 =
    "%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C%5B%22versions%3A1.21.11%22%5D%5D";

TEST(ModrinthSearchRequest, QueryAndFacetsEncoding) {
  // Every case shares this tail, so only the query part varies: limit fixed at 25, offset 0,
  // sorted by downloads.
  const std::string tail = "&facets=" + kFacets1_21_11 + "&limit=25&offset=0&index=downloads";
  // Queries are trimmed of leading and trailing white space, including non-ASCII spaces. Inner
  // spaces become %20 rather than +, UTF-8 bytes are percent-encoded, ~._- stay as they are, + & =
  // are encoded, and an inner tab is kept as %09.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  sodium  ", "sodium"},
      {"a b", "a%20b"},
      {"мод", "%D0%BC%D0%BE%D0%B4"},
      {"", ""},
      {"\u3000\u00A0x+y&z=~._-\u2003", "x%2By%26z%3D~._-"},  // Unicode white space trimmed
      {"a\tb", "a%09b"},
  };
  for (const auto& [query, encoded] : cases) {
    // Labels a failing iteration with its raw query.
    SCOPED_TRACE(query);
    EXPECT_EQ(search_url("http://api/v2", query, "1.21.11", 0), "http://api/v2/search?query=" + encoded + tail);
  }
  EXPECT_EQ(search_facets_text("1.21.4"), R"([["project_type:mod"],["categories:fabric"],["versions:1.21.4"]])");
  // The offset is passed through unchanged, and the largest 32-bit unsigned value prints in full.
  EXPECT_TRUE(search_url("b", "q", "1.21.4", 50).ends_with("versions%3A1.21.4%22%5D%5D&limit=25&offset=50&index=downloads"));
  EXPECT_TRUE(search_url("b", "q", "1.21.11", 4294967295u).ends_with("&offset=4294967295&index=downloads"));
}

TEST(ModrinthSearchRequest, GameVersionOfEditions) {
  EXPECT_EQ(game_version_for_edition("1.21.4"), "1.21.4");
  // Only "1.21.4" maps to itself; any other edition, including empty, unknown or "1.21.4 " with a
  // trailing space, falls back to 1.21.11.
  for (const std::string e : {"1.21.11", "26.3", "vanilla", "", "1.21.4 "}) EXPECT_EQ(game_version_for_edition(e), "1.21.11");
}

// Builds a hit object shaped like an API search hit; title is omitted unless given, so slug
// fallback can be tested.
json hit(std::string id, std::string slug, std::optional<std::string> title = std::nullopt) {
  json h = {{"project_id", id}, {"slug", slug}, {"description", "d"}, {"downloads", 10}, {"icon_url", "http://i/x.png"}};
  if (title) h["title"] = *title;
  return h;
}

// Only filename, enabled flag and optional project id vary; the other entry fields are fixed.
BuildModEntry entry(std::string filename, bool enabled = true, std::optional<std::string> projectId = std::nullopt) {
  return BuildModEntry{std::move(filename), "", "", enabled, false, 1, std::move(projectId)};
}

TEST(ModrinthSearchHits, FieldsOfAHit) {
  json answer = {{"hits", json::array()}};
  answer["hits"].push_back(hit("A1", "alpha", "Alpha"));
  // No title, empty icon URL and fractional downloads: the title falls back to the slug, the empty
  // icon becomes nullopt, downloads become 0, and a missing description becomes empty.
  json bare = {{"project_id", "B2"}, {"slug", "beta"}, {"icon_url", ""}, {"downloads", 12.5}};
  answer["hits"].push_back(bare);
  // Negative downloads clamp to 0; a non-string title and a missing slug leave both empty.
  json negative = {{"project_id", "C3"}, {"downloads", -3}, {"title", 7}};
  answer["hits"].push_back(negative);
  // The 64-bit unsigned maximum must survive without clamping.
  json huge = {{"project_id", "D4"}, {"downloads", 18446744073709551615ull}};
  answer["hits"].push_back(huge);
  auto hits = search_hits_from_answer(answer, installed_mods_of({}), "1.21.11");
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0], (ModSearchHit{"A1", "alpha", "Alpha", "d", "http://i/x.png", 10, false, std::nullopt}));
  EXPECT_EQ(hits[1], (ModSearchHit{"B2", "beta", "beta", "", std::nullopt, 0, false, std::nullopt}));
  EXPECT_EQ(hits[2], (ModSearchHit{"C3", "", "", "", std::nullopt, 0, false, std::nullopt}));
  EXPECT_EQ(hits[3].downloads, 18446744073709551615ull);
  // Serialized keys are camelCase and absent optionals become null.
  EXPECT_EQ(dump_compact(search_hit_to_json(hits[1])),
            R"({"projectId":"B2","slug":"beta","title":"beta","description":"","iconUrl":null,"downloads":0,"installed":false,"conflictReason":null})");
}

TEST(ModrinthSearchHits, DroppedHitsAndOtherAnswers) {
  // Only "X" survives: the P7dR8mSH id, an empty id, a non-object entry and an object without an
  // id are all dropped.
  json answer = {{"hits", json::array({hit("P7dR8mSH", "fabric-api"), hit("", "empty"), json("text"), json::object(),
                                        hit("X", "kept")})}};
  auto hits = search_hits_from_answer(answer, installed_mods_of({}), "1.21.11");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].projectId, "X");
  // Answers without a hits array, error objects and null all give an empty list rather than a
  // failure.
  for (const char* text : {"{}", "[]", R"({"hits":{}})", R"({"error":"not_found","description":"x"})", "null"})
    EXPECT_TRUE(search_hits_from_answer(json::parse(text), installed_mods_of({}), "1.21.11").empty()) << text;
}

TEST(ModrinthSearchHits, InstalledMarks) {
  // Returns the installed flag of the sole hit produced from one mod list.
  auto installed_with = [](std::vector<BuildModEntry> mods, json h) {
    json answer = {{"hits", json::array({h})}};
    return search_hits_from_answer(answer, installed_mods_of(mods), "1.21.11").at(0).installed;
  };
  // A file matches when its name starts with the slug plus "-", compared case-insensitively.
  EXPECT_TRUE(installed_with({entry("Iris-1.8.8.jar")}, hit("I", "iris")));
  // Disabled files still count as installed.
  EXPECT_TRUE(installed_with({entry("iris-1.8.8.jar.disabled", false)}, hit("I", "iris")));
  // No dash follows the slug here, so no match.
  EXPECT_FALSE(installed_with({entry("irisshaders.jar")}, hit("I", "iris")));
  // "fabric-api-..." matches slug "fabric" because it begins with "fabric-".
  EXPECT_TRUE(installed_with({entry("fabric-api-0.119.2+1.21.4.jar")}, hit("F", "fabric")));
  // A stored project id matches regardless of the file name.
  EXPECT_TRUE(installed_with({entry("renamed.jar.disabled", false, "I")}, hit("I", "iris")));
  // A differing stored id plus an unrelated name gives no mark.
  EXPECT_FALSE(installed_with({entry("renamed.jar", true, "J")}, hit("I", "iris")));
  // Slugs lower-case beyond ASCII.
  EXPECT_TRUE(installed_with({entry("мод-1.jar")}, hit("M", "МОД")));
}

TEST(ModrinthSearchHits, ConflictReasons) {
  json answer = {{"hits", json::array({hit("O", "optifabric", "OptiFabric"), hit("N", "indium", "Indium")})}};
  // With nothing installed, optifabric still gets a reason but indium does not.
  auto without = search_hits_from_answer(answer, installed_mods_of({}), "1.21.4");
  EXPECT_EQ(without[0].conflictReason, "Конфликтует с Vexorellium и Sodium");
  EXPECT_EQ(without[1].conflictReason, std::nullopt);
  // Indium gets its reason only when an enabled sodium jar is present; the disabled one below
  // leaves it empty.
  auto with = search_hits_from_answer(answer, installed_mods_of({entry("sodium-fabric-0.6.13+mc1.21.4.jar")}), "1.21.4");
  EXPECT_EQ(with[1].conflictReason, "Не нужен для Sodium 0.6+ (вызывает краш)");
  auto disabled = search_hits_from_answer(answer, installed_mods_of({entry("sodium-fabric-0.6.jar.disabled", false)}), "1.21.4");
  EXPECT_EQ(disabled[1].conflictReason, std::nullopt);
}

class ModrinthSearchCommand : public ::testing::Test {
 protected:
  // Runs after all members are built in declaration order, so the fake server and the endpoints
  // override both exist here.
  ModrinthSearchCommand() { endpoints.edit([&](core::Endpoints& t) { t.modrinthApi = modrinth.api_base(); }); }
  fakes::TempDataHome home;
  fakes::FakeHttpServer server;
  fakes::FakeModrinth modrinth{server};
  fakes::EndpointsOverride endpoints;
  fs::path game() const { return home.data_dir(); }
};

TEST_F(ModrinthSearchCommand, RecordedAnswerWithMarks) {
  // Serves the recorded search answer fixture for every /search request.
  modrinth.set_search_answer(fakes::Reply::json(fakes::read_file(fakes::fixture_path("modrinth/search-sodium.rloaded.json"))));
  fs::create_directories(game() / "mods");
  // The first hit being marked installed shows build default-12111 reads the data directory's own
  // mods folder.
  std::ofstream(game() / "mods" / "sodium-fabric-0.6.13+mc1.21.4.jar") << "x";
  auto answer = modrinth_search("default-12111", "  sodium  ", 0);
  ASSERT_TRUE(answer) << answer.error();
  const json recorded = fakes::FakeModrinth::fixture("search-sodium.rloaded.json");
  std::size_t expected = 0;
  // Expected size is the recorded hits minus any P7dR8mSH ones, which the command drops.
  for (const auto& h : recorded["hits"]) expected += h["project_id"] != "P7dR8mSH";
  ASSERT_EQ(answer->size(), expected);
  ASSERT_GT(expected, 0u);
  const json& first = (*answer)[0];
  EXPECT_EQ(first["projectId"], "AANobbMI");
  EXPECT_EQ(first["title"], "Sodium");
  EXPECT_EQ(first["installed"], true);  // by the file name prefix "sodium-"
  EXPECT_EQ(first["iconUrl"], recorded["hits"][0]["icon_url"]);
  EXPECT_EQ(first["downloads"], recorded["hits"][0]["downloads"]);

  auto requests = modrinth.targets("/search");
  ASSERT_EQ(requests.size(), 1u);
  // The target shows the query trimmed before encoding and default-12111 searching game version
  // 1.21.11.
  EXPECT_EQ(requests[0], "/v2/search?query=sodium&facets=" + kFacets1_21_11 + "&limit=25&offset=0&index=downloads");
  // The first recorded request must carry the launcher's User-Agent prefix.
  const auto agent = server.requests()[0].header("User-Agent");
  EXPECT_TRUE(agent.starts_with("Vexorellium/VexoLauncher/")) << agent;
}

TEST_F(ModrinthSearchCommand, GameVersionFollowsTheBuild) {
  // Each build name maps to the version expected in the facets; offset 25 is sent as given.
  for (const auto& [build, version] : std::vector<std::pair<std::string, std::string>>{
           {"default-1214", "1.21.4"}, {"default-263", "1.21.11"}, {"default-vanilla", "1.21.11"}, {"unlisted", "1.21.11"}}) {
    server.clear_requests();
    ASSERT_TRUE(modrinth_search(build, "", 25));
    auto requests = modrinth.targets("/search");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "/v2/search?query=&facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22categories%3Afabric%22%5D%2C%5B%22versions%3A" +
                               version + "%22%5D%5D&limit=25&offset=25&index=downloads")
        << build;
  }
  // Searching an unknown build creates builds/<name>/mods as a side effect.
  EXPECT_TRUE(fs::is_directory(game() / "builds" / "unlisted" / "mods"));
}

TEST_F(ModrinthSearchCommand, TwentyFiveHitsWithFabricApiGiveTwentyFour) {
  json answer = {{"hits", json::array()}};
  // 25 hits with index 7 using the dropped id give 24 results; the page is not refilled.
  for (int i = 0; i < 25; ++i) answer["hits"].push_back(hit(i == 7 ? "P7dR8mSH" : "id" + std::to_string(i), "s" + std::to_string(i)));
  modrinth.set_search_answer(fakes::Reply::json(dump_compact(answer)));
  auto result = modrinth_search("default-12111", "x", 0);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 24u);
}

TEST_F(ModrinthSearchCommand, UnlistableModsFolderMarksNothing) {
  fs::create_directories(game() / "builds" / "b");
  // A regular file sits where the mods folder should be, so listing fails; search still succeeds
  // and marks nothing.
  std::ofstream(game() / "builds" / "b" / "mods") << "a file in the folder's place";
  modrinth.set_search_answer(fakes::Reply::json(dump_compact(json{{"hits", json::array({hit("M", "mods")})}})));
  auto result = modrinth_search("b", "x", 0);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0]["installed"], false);
}

TEST_F(ModrinthSearchCommand, ErrorAnswers) {
  // A non-JSON 503 body fails with the decoding-error prefix.
  modrinth.set_search_answer(fakes::Reply{.status = 503, .body = "<html>down</html>", .content_type = "text/html"});
  auto html = modrinth_search("default-12111", "x", 0);
  ASSERT_FALSE(html);
  EXPECT_TRUE(html.error().starts_with("Ошибка ответа Modrinth: error decoding response body: ")) << html.error();

  modrinth.set_search_answer(fakes::Reply::json(R"({"error":"invalid_input","description":"bad"})", 400));
  // A JSON error body with status 400 succeeds as an empty array because it has no hits.
  EXPECT_EQ(modrinth_search("default-12111", "x", 0), json::array());

  // A body cut mid-stream fails with a read error.
  modrinth.set_search_answer(fakes::Reply{.status = 200, .body = std::string(4000, '{'), .cut_mid_body = true});
  auto cut = modrinth_search("default-12111", "x", 0);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Ошибка ответа Modrinth: error reading a body from connection")) << cut.error();

  // Loopback port 1 is assumed to refuse connections; the error must include the request URL.
  endpoints.edit([](core::Endpoints& t) { t.modrinthApi = "http://127.0.0.1:1/v2"; });
  auto down = modrinth_search("default-12111", "x", 0);
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Modrinth недоступен: error sending request for url (http://127.0.0.1:1/v2/search?query=x"))
      << down.error();
}

}  // namespace
}  // namespace vexo::mods
