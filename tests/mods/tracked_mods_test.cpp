/*
 * Tests the stored form of tracked mod records. tracked_mods_from_text turns a JSON object keyed
 * by file name into a TrackedMods map, and gives an empty map on any flaw at all.
 * tracked_mods_text writes a fixed two-space-indented form that reads back to the same map.
 * tracked_mods_path picks where a build's file lives, and load_tracked_mods and save_tracked_mods
 * go through that path. The file tests therefore check that the reading rules hold across a save
 * and load, including that members the reader ignores are gone after the next save.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/temp_dir.hpp"
#include "mods/tracked_mods.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

// One complete record with the six members that TrackedModMeta holds, listed in the order the
// braced values below use; it is reused as the valid part of the flawed texts.
const char* kRecordA = R"({"project_id":"P1","slug":"a","title":"A","version_id":"v1","version_number":"1.0","filename":"a.jar"})";

// Binary mode compares the saved text byte for byte, with no newline translation.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TrackedMods, ReadsValidRecords) {
  // The outer key "a.jar" becomes the map key, and the record repeats the name in its own filename
  // member.
  auto records = tracked_mods_from_text(std::string(R"({"a.jar":)") + kRecordA + "}");
  ASSERT_EQ(records.size(), 1u);
  // The braced values follow the member order project_id, slug, title, version_id, version_number,
  // filename.
  EXPECT_EQ(records["a.jar"], (TrackedModMeta{"P1", "a", "A", "v1", "1.0", "a.jar"}));
  EXPECT_TRUE(tracked_mods_from_text("{}").empty());
  // Trailing white space is fine; extra members are ignored.
  auto spaced = tracked_mods_from_text(
      std::string(" \t\r\n{\"a.jar\":") +
      R"({"project_id":"P1","icon_url":"https://x","slug":"a","title":"A","version_id":"v1","version_number":"1.0","filename":"a.jar"})" +
      "}\n \t");
  EXPECT_EQ(spaced.size(), 1u);
}

// Every case must give an empty map, not a map that only lacks the bad record. The first case
// pairs a valid a.jar with an invalid b.jar, so a reader that skipped bad records would return one
// record and fail here.
TEST(TrackedMods, AnyFlawGivesNoRecords) {
  const std::string valid = std::string(R"("a.jar":)") + kRecordA;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing version_id", "{" + valid +
                                 R"(,"b.jar":{"project_id":"P2","slug":"b","title":"B","version_number":"1","filename":"b.jar"}})"},
      {"title a number", R"({"a.jar":{"project_id":"P1","slug":"a","title":5,"version_id":"v1","version_number":"1.0","filename":"a.jar"}})"},
      {"slug twice", R"({"a.jar":{"project_id":"P1","slug":"a","slug":"b","title":"A","version_id":"v1","version_number":"1.0","filename":"a.jar"}})"},
      {"byte-order mark", "\xEF\xBB\xBF{" + valid + "}"},
      {"text after the value", "{" + valid + "} x"},
      {"not an object", "[" + std::string(kRecordA) + "]"},
      {"record not an object", R"({"a.jar":"x"})"},
      {"not JSON", "{"},
      {"empty", ""},
      {"invalid UTF-8", "{\"a\xFF.jar\":" + std::string(kRecordA) + "}"},
      // The later record under a repeated key does not excuse an invalid earlier one.
      {"invalid record under a repeated key", R"({"a.jar":{"project_id":"P1","slug":"a"},)" + valid + "}"},
      {"repeated key, earlier not an object", R"({"a.jar":[1],)" + valid + "}"},
  };
  // All cases share one assertion, so SCOPED_TRACE names the failing case in the message.
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(tracked_mods_from_text(text).empty());
  }
}

// When a key repeats, the later record replaces the earlier one and the size stays 1.
TEST(TrackedMods, LaterOfTwoEqualKeysCounts) {
  auto records = tracked_mods_from_text(
      std::string(R"({"a.jar":)") + kRecordA +
      R"(,"a.jar":{"project_id":"P9","slug":"a","title":"Later","version_id":"v9","version_number":"9","filename":"a.jar"}})");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records["a.jar"].title, "Later");
}

TEST(TrackedMods, WrittenForm) {
  // An empty map is written as "{}" with no newline or indentation.
  EXPECT_EQ(tracked_mods_text({}), "{}");
  // The title mixes non-ASCII letters with quotes. In the expected text the letters are written as
  // they are and only the quotes are escaped.
  TrackedMods records = {{"a.jar", {"P1", "a", "Мод \"A\"", "v1", "1.0", "a.jar"}}};
  EXPECT_EQ(tracked_mods_text(records),
            "{\n"
            "  \"a.jar\": {\n"
            "    \"project_id\": \"P1\",\n"
            "    \"slug\": \"a\",\n"
            "    \"title\": \"Мод \\\"A\\\"\",\n"
            "    \"version_id\": \"v1\",\n"
            "    \"version_number\": \"1.0\",\n"
            "    \"filename\": \"a.jar\"\n"
            "  }\n"
            "}");
  records["b.jar"] = {"P2", "b", "B", "v2", "2", "b.jar"};
  // A second record is added, and the whole map must survive writing and reading back unchanged.
  EXPECT_EQ(tracked_mods_from_text(tracked_mods_text(records)), records);
}

TEST(TrackedMods, FilePlaceLoadAndSave) {
  fakes::TempDir game;
  // The build named default-12111 keeps its file directly in the game folder, while build b's file
  // goes under builds/b.
  EXPECT_EQ(tracked_mods_path(game.path(), "default-12111"), game.path() / "modrinth_meta.json");
  EXPECT_EQ(tracked_mods_path(game.path(), "b"), game.path() / "builds" / "b" / "modrinth_meta.json");

  // Loading a missing file gives an empty map and must not create the file.
  EXPECT_TRUE(load_tracked_mods(game.path(), "b").empty());
  EXPECT_FALSE(fs::exists(tracked_mods_path(game.path(), "b")));

  // Saving an empty map still writes a file, containing exactly "{}". builds/b does not exist yet
  // at this point, so the save creates it.
  save_tracked_mods(game.path(), "b", {});
  EXPECT_EQ(read_all(tracked_mods_path(game.path(), "b")), "{}");

  TrackedMods records = {{"a.jar", {"P1", "a", "A", "v1", "1.0", "a.jar"}}};
  save_tracked_mods(game.path(), "b", records);
  EXPECT_EQ(load_tracked_mods(game.path(), "b"), records);
  // The save leaves no temporary file behind.
  std::size_t files = 0;
  // Counts regular files only; the saved file itself is the one expected.
  for (const auto& e : fs::directory_iterator(game.path() / "builds" / "b")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(TrackedMods, ExtraMemberIsGoneAfterTheNextSave) {
  fakes::TempDir game;
  const auto path = tracked_mods_path(game.path(), "b");
  // The file is written by hand here, so its folder must exist first.
  fs::create_directories(path.parent_path());
  // The extra "icon" member is ignored on load, so the record still counts (size 1).
  // TrackedModMeta has no place for it, so the save drops it.
  std::ofstream(path) << R"({"a.jar":{"project_id":"P1","slug":"a","title":"A","version_id":"v1","version_number":"1.0","filename":"a.jar","icon":"x"}})";
  auto records = load_tracked_mods(game.path(), "b");
  ASSERT_EQ(records.size(), 1u);
  save_tracked_mods(game.path(), "b", records);
  EXPECT_EQ(read_all(path).find("icon"), std::string::npos);
}

}  // namespace
}  // namespace vexo::mods
