/*
 * Tests the pieces behind a build's mod list without the command layer. It covers how
 * make_mod_entry derives display name, version, enabled and core flags from a file name or a
 * tracked record. It also covers the key and stem helpers, the sort, the JSON form, and
 * list_build_mods over a real folder that holds links and names that are not UTF-8. Tracked
 * records are keyed by the enabled file name, so a disabled file finds the same record.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "fakes/error_text.hpp"
#include "fakes/temp_dir.hpp"
#include "mods/mod_list.hpp"
#include "mods/tracked_mods.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, so one call can place a file anywhere under a build.
void touch(const fs::path& path, std::string_view content = "jar") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

struct DisplayCase {
  std::string filename;
  std::string name;
  std::string version;
  bool enabled;
  bool isCore;
};

TEST(ModList, DisplayOfFileNamesWithoutRecords) {
  // Core prefixes match in any case, but the version loses the prefix only in one spelling:
  // fabric-api-0.1 gives 0.1 while FABRIC-API-0.1 keeps the whole stem. Other names split only in
  // some shapes: modmenu-13.0.2 and Iris_1.8.8 split, while mod-beta-2 and cool_mod-1.0 keep
  // everything as the name.
  const std::vector<DisplayCase> cases = {
      {"fabric-api-0.119.2+1.21.4.jar", "Fabric API", "0.119.2+1.21.4", true, true},
      {"FABRIC-API-0.1.jar", "Fabric API", "FABRIC-API-0.1", true, true},
      {"Vexorellium-2.0.jar.disabled", "Vexorellium Client", "2.0", false, true},
      {"modmenu-13.0.2.jar.disabled", "modmenu", "13.0.2", false, false},
      {"Iris_1.8.8.jar", "Iris", "1.8.8", true, false},
      {"sodium-fabric-0.6.13+mc1.21.4.jar", "sodium-fabric-0.6.13+mc1.21.4", "", true, false},
      {"-1.0.jar", "", "1.0", true, false},
      {"Mod.JAR", "Mod.JAR", "", true, false},
      {".jar", "", "", true, false},
      // more of the rules
      {"vexorellium-2.1.jar", "Vexorellium Client", "vexorellium-2.1", true, true},
      {"Fabric-API-0.5.jar", "Fabric API", "Fabric-API-0.5", true, true},
      {"Vexorellium-Vexorellium-3.jar", "Vexorellium Client", "3", true, true},
      {"lib.jar.jar", "lib", "", true, false},
      {"mod-.jar", "mod-", "", true, false},
      {"mod-beta-2.jar", "mod-beta-2", "", true, false},
      {"cool_mod-1.0.jar", "cool_mod-1.0", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    // The size is passed through as given, and with no records there is no project id.
    auto entry = make_mod_entry(c.filename, 7, {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->version, c.version);
    EXPECT_EQ(entry->enabled, c.enabled);
    EXPECT_EQ(entry->isCore, c.isCore);
    EXPECT_EQ(entry->sizeBytes, 7u);
    EXPECT_EQ(entry->projectId, std::nullopt);
  }
}

TEST(ModList, KeysAndCoreMods) {
  // tracking_key strips every lower-case .disabled but keeps an upper-case one. Core prefixes need
  // their trailing dash and must start the name.
  EXPECT_EQ(tracking_key("x.jar.disabled.disabled"), "x.jar");
  EXPECT_EQ(tracking_key("x.jar.DISABLED"), "x.jar.DISABLED");
  EXPECT_EQ(mod_stem("lib.jar.jar.disabled"), "lib");
  EXPECT_EQ(mod_stem("Mod.JAR"), "Mod.JAR");
  EXPECT_TRUE(is_core_mod("VEXORELLIUM-x"));
  EXPECT_TRUE(is_core_mod("Fabric-Api-"));
  EXPECT_FALSE(is_core_mod("fabric-api"));
  EXPECT_FALSE(is_core_mod("my-fabric-api-1.jar"));
  // make_mod_entry rejects a doubly disabled name and non-jar files, yet accepts the jar and
  // disabled suffixes in mixed case.
  EXPECT_FALSE(make_mod_entry("x.jar.disabled.disabled", 1, {}));
  EXPECT_FALSE(make_mod_entry("readme.txt", 1, {}));
  EXPECT_TRUE(make_mod_entry("x.JAR.Disabled", 1, {}));
}

TEST(ModList, SortLowerCasesBeyondAscii) {
  // Upper-case Cyrillic sorts before lower-case by bytes; lower-cased, Я comes after б.
  std::vector<BuildModEntry> list = {*make_mod_entry("Ямод.jar", 1, {}), *make_mod_entry("бмод.jar", 1, {})};
  sort_mod_entries(list);
  EXPECT_EQ(list[0].filename, "бмод.jar");
  EXPECT_EQ(list[1].filename, "Ямод.jar");
}

TEST(ModList, TrackedRecordWinsForBothForms) {
  TrackedMods tracked = {{"coolmod-1.2.jar", {"PID", "coolmod", "Cool Mod", "v1", "1.2.0", "coolmod-1.2.jar"}},
                         {"empty.jar", {"E", "e", "", "v", "", "empty.jar"}}};
  for (const std::string name : {"coolmod-1.2.jar", "coolmod-1.2.jar.disabled"}) {
    // A record keyed by the enabled name serves the disabled file too. Its title and version
    // replace the ones parsed from the file name.
    auto e = make_mod_entry(name, 1, tracked);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Cool Mod");
    EXPECT_EQ(e->version, "1.2.0");
    EXPECT_EQ(e->projectId, "PID");
  }
  // An empty title and version in a record stay empty rather than falling back to the file name.
  auto empty = make_mod_entry("empty.jar", 1, tracked);
  EXPECT_EQ(empty->name, "");
  EXPECT_EQ(empty->version, "");
  EXPECT_EQ(empty->projectId, "E");
}

TEST(ModList, SortIsCoreFirstThenLowerNameStable) {
  auto names = [](std::vector<std::string> files) {
    std::vector<BuildModEntry> list;
    for (const auto& f : files) list.push_back(*make_mod_entry(f, 1, {}));
    sort_mod_entries(list);
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.filename);
    return out;
  };
  // Names that are equal when lower-cased keep their input order, as the two swapped rows show.
  // Core mods come first regardless of name.
  EXPECT_EQ(names({"beta.jar", "Alpha.jar", "alpha.jar"}), (std::vector<std::string>{"Alpha.jar", "alpha.jar", "beta.jar"}));
  EXPECT_EQ(names({"beta.jar", "alpha.jar", "Alpha.jar"}), (std::vector<std::string>{"alpha.jar", "Alpha.jar", "beta.jar"}));
  EXPECT_EQ(names({"aaa.jar", "zzz.jar", "fabric-api-1.jar"}),
            (std::vector<std::string>{"fabric-api-1.jar", "aaa.jar", "zzz.jar"}));
  // A proper prefix sorts first; the display name decides, not the file name.
  EXPECT_EQ(names({"abc.jar", "ab.jar", "Iris_1.0.jar", "iris-extra.jar"}),
            (std::vector<std::string>{"ab.jar", "abc.jar", "Iris_1.0.jar", "iris-extra.jar"}));
}

TEST(ModList, JsonFormKeepsKeyOrder) {
  BuildModEntry e{"a.jar", "a", "", true, false, 3, std::nullopt};
  // The keys come out in this order, and an absent project id is written as null rather than left
  // out.
  EXPECT_EQ(dump_compact(mod_entry_to_json(e)),
            R"({"filename":"a.jar","name":"a","version":"","enabled":true,"isCore":false,"sizeBytes":3,"projectId":null})");
  e.projectId = "X";
  EXPECT_EQ(mod_entry_to_json(e)["projectId"], "X");
}

TEST(ModList, ListingFiltersFilesAndCreatesTheFolder) {
  fakes::TempDir game;
  const fs::path mods = game.path() / "builds" / "b1" / "mods";
  // A missing mods folder gives an empty list and is created on the way.
  auto empty = list_build_mods(game.path(), "b1");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(mods));

  touch(mods / "x.jar.disabled.disabled");
  touch(mods / "readme.txt");
  fs::create_directories(mods / "old.jar");
  touch(mods / "keep-1.0.jar", "12345");
  touch(mods / "off-2.jar.disabled");
  touch(mods / "Vexorellium-2.0.jar");
  // Doubly disabled names, non-jar files and folders with jar names are left out. The order is
  // core first, then by lower-cased display name.
  std::vector<std::string> expected = {"Vexorellium-2.0.jar", "keep-1.0.jar", "off-2.jar.disabled"};
#ifndef _WIN32  // links, and names that are not UTF-8: Linux only
  touch(game.path() / "target.bin", "1234567890");
  fs::create_symlink(game.path() / "target.bin", mods / "linked.jar");
  // A link to an existing file is listed; the dangling link is left out.
  fs::create_symlink(game.path() / "missing.bin", mods / "dangling.jar");
  std::string bad = "bad\xFF" "name.jar";
  touch(mods / bad);
  // The byte that is not UTF-8 appears as the replacement character in the listed name.
  expected = {"Vexorellium-2.0.jar", "bad\xEF\xBF\xBDname.jar", "keep-1.0.jar", "linked.jar", "off-2.jar.disabled"};
#endif

  auto list = list_build_mods(game.path(), "b1");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& e : *list) names.push_back(e.filename);
  EXPECT_EQ(names, expected);
  auto find = [&](const std::string& n) {
    for (const auto& e : *list)
      if (e.filename == n) return e;
    return BuildModEntry{};
  };
  EXPECT_EQ(find("keep-1.0.jar").sizeBytes, 5u);
#ifndef _WIN32
  // The link's own size, not the size of the file it points at.
  EXPECT_EQ(find("linked.jar").sizeBytes, (game.path() / "target.bin").native().size());
#endif
  EXPECT_FALSE(find("off-2.jar.disabled").enabled);
}

TEST(ModList, PrimaryBuildUsesTheGameFolder) {
  fakes::TempDir game;
  touch(game.path() / "mods" / "a.jar");
  auto list = list_build_mods(game.path(), "default-12111");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  // An id that climbs out with .. is not joined onto builds. The expectation is the game folder's
  // own mods folder.
  EXPECT_EQ(build_mods_dir(game.path(), "../x"), game.path() / "mods");
}

TEST(ModList, UnlistableFolderGivesTheSystemText) {
  fakes::TempDir game;
  // A file where the mods folder should be.
  touch(game.path() / "builds" / "b" / "mods", "x");
  // A plain file where the mods folder should be makes the listing fail with the system text
  // instead of giving an empty list.
  auto list = list_build_mods(game.path(), "b");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), fakes::system_text("Not a directory (os error 20)", 267));
}

TEST(ModList, TrackedRecordsShowInTheListing) {
  fakes::TempDir game;
  touch(game.path() / "builds" / "b" / "mods" / "coolmod-1.2.jar.disabled");
  save_tracked_mods(game.path(), "b", {{"coolmod-1.2.jar", {"PID", "coolmod", "Cool", "v", "1.2", "coolmod-1.2.jar"}}});
  // The record under the enabled name supplies the name and project id shown for the disabled
  // file.
  auto list = list_build_mods(game.path(), "b");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "Cool");
  EXPECT_EQ((*list)[0].projectId, "PID");
}

}  // namespace
}  // namespace vexo::mods
