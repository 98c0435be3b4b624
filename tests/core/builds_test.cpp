/*
 * Tests how the build list is kept in builds.json inside a game folder. default_builds gives four
 * fixed profiles in table order. load_builds replaces a missing, empty or damaged file with the
 * defaults and rewrites it. For a valid file, it appends any missing defaults without writing.
 * save_builds writes an indented array of known keys only and creates missing folders. The last
 * test covers how a new build gets its edition, name and id.
 */
#include "core/builds.hpp"

#include <gtest/gtest.h>

#include "fakes/error_text.hpp"
#include "fakes/temp_dir.hpp"
#include "test_files.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using testing_files::read;
using testing_files::write;

// Exact text that save_builds writes for the default list: two-space indent, the key order id,
// name, edition, isDefault, createdAt, and no newline after the closing bracket.
const char* kDefaultsFile = R"([
  {
    "id": "default-12111",
    "name": "Vexorellium 1.21.11",
    "edition": "1.21.11",
    "isDefault": true,
    "createdAt": 0
  },
  {
    "id": "default-1214",
    "name": "Vexorellium 1.21.4",
    "edition": "1.21.4",
    "isDefault": true,
    "createdAt": 0
  },
  {
    "id": "default-263",
    "name": "Vexorellium 26.3",
    "edition": "26.3",
    "isDefault": true,
    "createdAt": 0
  },
  {
    "id": "default-vanilla",
    "name": "Vexorellium Vanilla",
    "edition": "vanilla",
    "isDefault": true,
    "createdAt": 0
  }
])";

// Keeps only the ids, so order checks compare short lists instead of whole profiles.
std::vector<std::string> ids(const std::vector<BuildProfile>& builds) {
  std::vector<std::string> out;
  for (const auto& b : builds) out.push_back(b.id);
  return out;
}

// Order matters here: builds[0] through builds[3] must match the table. build_to_json emits keys
// in the same fixed order as the file.
TEST(DefaultBuilds, AreTheFourInTableOrder) {
  const auto builds = default_builds();
  ASSERT_EQ(builds.size(), 4u);
  EXPECT_EQ(builds[0], (BuildProfile{"default-12111", "Vexorellium 1.21.11", "1.21.11", true, 0}));
  EXPECT_EQ(builds[1], (BuildProfile{"default-1214", "Vexorellium 1.21.4", "1.21.4", true, 0}));
  EXPECT_EQ(builds[2], (BuildProfile{"default-263", "Vexorellium 26.3", "26.3", true, 0}));
  EXPECT_EQ(builds[3], (BuildProfile{"default-vanilla", "Vexorellium Vanilla", "vanilla", true, 0}));
  EXPECT_EQ(dump_compact(build_to_json(builds[0])),
            R"({"id":"default-12111","name":"Vexorellium 1.21.11","edition":"1.21.11","isDefault":true,"createdAt":0})");
}

// One bad entry damages the whole file. Cases include a missing edition, a partial second entry, a
// negative or fractional createdAt, a string isDefault, a null name, a repeated id key, trailing
// text, extra bytes before the array, and a non-object element. Each must load as the defaults and
// leave the file rewritten as kDefaultsFile.
TEST(LoadBuilds, MissingEmptyOrDamagedFilesAreReplacedByTheDefaults) {
  const char* files[] = {
      nullptr,  // no file
      "[]",
      "[",
      "{}",
      R"([{"id":"custom-1","name":"A"}])",  // no edition: the whole file is damaged
      R"([{"id":"custom-1","name":"A","edition":"1.21.4"},{"id":"custom-2"}])",
      R"([{"id":"custom-1","name":"A","edition":"1.21.4","createdAt":-1}])",
      R"([{"id":"custom-1","name":"A","edition":"1.21.4","createdAt":1.5}])",
      R"([{"id":"custom-1","name":"A","edition":"1.21.4","isDefault":"false"}])",
      R"([{"id":"custom-1","name":null,"edition":"1.21.4"}])",
      R"([{"id":"custom-1","id":"custom-2","name":"A","edition":"1.21.4"}])",
      R"([{"id":"custom-1","name":"A","edition":"1.21.4"}] trailing)",
      "\xEF\xBB\xBF[{\"id\":\"custom-1\",\"name\":\"A\",\"edition\":\"1.21.4\"}]",
      R"([5])",
  };
  for (const char* file : files) {
    // A fresh folder per case, so the rewrite from one case cannot feed the next.
    fakes::TempDir game;
    if (file) write(game / "builds.json", file);
    EXPECT_EQ(load_builds(game.path()), default_builds()) << (file ? file : "no file");
    EXPECT_EQ(read(game / "builds.json"), kDefaultsFile) << (file ? file : "no file");
  }
}

// A directory at the file's path cannot be read, yet loading still yields the defaults.
TEST(LoadBuilds, AFolderInPlaceOfTheFileGivesTheDefaults) {
  fakes::TempDir game;
  fs::create_directories(game / "builds.json");
  EXPECT_EQ(load_builds(game.path()), default_builds());
}

// A repeated key outside the known set ("color") does not damage the file. The custom entry stays
// first, the four defaults follow in table order, and the file on disk is left byte for byte as it
// was.
TEST(LoadBuilds, AppendsMissingDefaultsWithoutWriting) {
  fakes::TempDir game;
  const std::string file =
      R"([{"id":"custom-1700000000","name":"Моя","edition":"26.3","isDefault":false,"createdAt":1700000000,"color":"red","color":"blue"}])";
  write(game / "builds.json", file);
  const auto builds = load_builds(game.path());
  EXPECT_EQ(ids(builds), (std::vector<std::string>{"custom-1700000000", "default-12111", "default-1214",
                                                    "default-263", "default-vanilla"}));
  EXPECT_EQ(builds[0], (BuildProfile{"custom-1700000000", "Моя", "26.3", false, 1700000000}));
  EXPECT_EQ(read(game / "builds.json"), file);
}

// An entry using a default's id stands in for that default: it keeps its own name, edition and
// isDefault, its missing createdAt becomes 0, and only the other three defaults are appended.
TEST(LoadBuilds, AnEntryWithADefaultIdStandsForThatDefault) {
  fakes::TempDir game;
  write(game / "builds.json", R"([{"id":"default-1214","name":"Renamed","edition":"vanilla","isDefault":false}])");
  const auto builds = load_builds(game.path());
  EXPECT_EQ(ids(builds), (std::vector<std::string>{"default-1214", "default-12111", "default-263", "default-vanilla"}));
  EXPECT_EQ(builds[0], (BuildProfile{"default-1214", "Renamed", "vanilla", false, 0}));
}

// The unknown "extra" key is dropped on save, and the missing isDefault and createdAt are written
// as false and 0.
TEST(SaveBuilds, WritesIndentedArrayWithoutUnknownKeys) {
  fakes::TempDir game;
  write(game / "builds.json", R"([{"id":"custom-1","name":"A","edition":"1.21.4","extra":1}])");
  auto builds = load_builds(game.path());
  ASSERT_TRUE(save_builds(game.path(), builds));
  auto text = read(game / "builds.json");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("[\n  {\n    \"id\": \"custom-1\",\n    \"name\": \"A\",\n    \"edition\": \"1.21.4\",\n"
                                "    \"isDefault\": false,\n    \"createdAt\": 0\n  },\n  {\n"));
  EXPECT_TRUE(text->ends_with("\n  }\n]"));
  EXPECT_EQ(text->find("extra"), std::string::npos);
}

// Missing parent folders "new/game" are created. A path under a regular file cannot be created,
// and the returned error is the system's text.
TEST(SaveBuilds, CreatesTheGameFolderAndReportsTheSystemText) {
  fakes::TempDir root;
  ASSERT_TRUE(save_builds(root / "new/game", default_builds()));
  EXPECT_EQ(read(root / "new/game/builds.json"), kDefaultsFile);

  write(root / "file", "x");
  auto failed = save_builds(root / "file/game", default_builds());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), fakes::system_text("Not a directory (os error 20)", 267));
}

// build_edition_for keeps only an exact match of one of the four editions; anything else,
// including "Vanilla", " 26.3" or "", becomes "1.21.11". build_name_for trims the name, including
// the trailing bytes \xE3\x80\x80. A blank name becomes "Сборка " plus the edition as given,
// spaces included, so " x " yields two spaces. new_build_id appends -2, then -3, while
// "custom-<time>" is taken.
TEST(CreateBuildRules, EditionNameAndId) {
  for (auto [given, expected] : {std::pair{"26.3", "26.3"}, {"vanilla", "vanilla"}, {"1.21.4", "1.21.4"},
                                 {"1.21.11", "1.21.11"}, {"Vanilla", "1.21.11"}, {" 26.3", "1.21.11"}, {"", "1.21.11"}})
    EXPECT_EQ(build_edition_for(given), expected) << given;

  EXPECT_EQ(build_name_for("  My build \xE3\x80\x80", "26.3"), "My build");
  EXPECT_EQ(build_name_for("   ", "26.3"), "Сборка 26.3");
  EXPECT_EQ(build_name_for("", "Vanilla"), "Сборка Vanilla");
  EXPECT_EQ(build_name_for("\xC2\xA0", " x "), "Сборка  x ");

  std::vector<BuildProfile> builds = default_builds();
  EXPECT_EQ(new_build_id(1700000000, builds), "custom-1700000000");
  builds.push_back({"custom-1700000000", "A", "26.3", false, 1700000000});
  EXPECT_EQ(new_build_id(1700000000, builds), "custom-1700000000-2");
  builds.push_back({"custom-1700000000-2", "B", "26.3", false, 1700000000});
  EXPECT_EQ(new_build_id(1700000000, builds), "custom-1700000000-3");
  EXPECT_EQ(new_build_id(0, {}), "custom-0");
}

}  // namespace
}  // namespace vexo::core
