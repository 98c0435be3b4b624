/*
 * Exercises a build's mod commands on files under a temporary data home: listing, toggling by a
 * .disabled suffix, and removal, together with the per-build tracked records they read and
 * rewrite. Each command answers a JSON value or a failure text, which the tests compare with
 * fail(...) or with the system's own wording of the error. Besides the ordinary paths, the tests
 * cover refusal of core mods and of names that would leave the mods folder. They also cover how
 * names that are not UTF-8 are reached, and what is kept when the metadata cannot be rewritten.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fakes/error_text.hpp"
#include "fakes/fake_http_server.hpp"
#ifndef _WIN32
#include "fakes/file_size_limit.hpp"
#endif
#include "fakes/json_text.hpp"
#include "fakes/temp_dir.hpp"
#include "mods/commands.hpp"
#include "mods/tracked_mods.hpp"

namespace vexo::mods {
namespace {

namespace fs = std::filesystem;

class ModCommands : public ::testing::Test {
 protected:
  fakes::TempDataHome home;
  fs::path game() const { return home.data_dir(); }
  // Build default-12111 keeps its mods in the game folder itself, and every other id gets
  // builds/<id>/mods. This is the layout the commands are expected to use.
  fs::path mods(const std::string& build = "b") const {
    return build == "default-12111" ? game() / "mods" : game() / "builds" / build / "mods";
  }
  void touch(const fs::path& path, std::string_view content = "jar") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A record keyed by its enabled file name, which is the key the disabled form of the file must
  // still find.
  const TrackedModMeta record{"PID", "coolmod", "Cool Mod", "v1", "1.2", "coolmod-1.2.jar"};
};

TEST_F(ModCommands, GetBuildModsAnswersTheList) {
  touch(mods() / "zeta-1.0.jar");
  touch(mods() / "fabric-api-0.1.jar");
  // fabric-api is flagged as core, while zeta-1.0.jar shows version 1.0 taken from its file name.
  auto answer = get_build_mods("b");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  EXPECT_EQ((*answer)[0]["filename"], "fabric-api-0.1.jar");
  EXPECT_EQ((*answer)[0]["isCore"], true);
  EXPECT_EQ((*answer)[1]["version"], "1.0");
}

TEST_F(ModCommands, UnknownBuildIdLeavesAnEmptyModsFolder) {
  // An id with no build behind it is not an error: its mods folder is made and the list is empty.
  auto answer = get_build_mods("not-listed");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, json::array());
  EXPECT_TRUE(fs::is_directory(game() / "builds" / "not-listed" / "mods"));
}

TEST_F(ModCommands, GameFolderFromTheSettings) {
  fakes::TempDir other;
  fs::create_directories(home.data_dir());
  // The gameDir value carries spaces on both sides, so the primary build is expected to use the
  // trimmed path.
  std::ofstream(home.data_dir() / "launcher_settings.json") << "{\"gameDir\": \"  " << fakes::json_path_text(other.path()) << " \"}";
  touch(other.path() / "mods" / "x.jar");
  auto answer = get_build_mods("default-12111");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0]["filename"], "x.jar");
}

TEST_F(ModCommands, ToggleBackAndForth) {
  touch(mods() / "a.jar");
  // Toggling appends .disabled or strips it. Only the lower-case suffix counts, so .DISABLED gains
  // another suffix, while d.jar.disabled.disabled loses both suffixes at once.
  EXPECT_EQ(toggle_mod("b", "a.jar"), json("a.jar.disabled"));
  EXPECT_TRUE(fs::exists(mods() / "a.jar.disabled"));
  EXPECT_EQ(toggle_mod("b", "a.jar.disabled"), json("a.jar"));
  EXPECT_TRUE(fs::exists(mods() / "a.jar"));
  touch(mods() / "c.jar.DISABLED");
  EXPECT_EQ(toggle_mod("b", "c.jar.DISABLED"), json("c.jar.DISABLED.disabled"));
  touch(mods() / "d.jar.disabled.disabled");
  EXPECT_EQ(toggle_mod("b", "d.jar.disabled.disabled"), json("d.jar"));
}

TEST_F(ModCommands, ToggleKeepsTheTrackedRecord) {
  touch(mods() / "coolmod-1.2.jar");
  save_tracked_mods(game(), "b", {{"coolmod-1.2.jar", record}});
  const auto before = read_all(tracked_mods_path(game(), "b"));
  // The metadata file is compared byte for byte. The record stays keyed by the enabled name, and
  // the listing still finds it for the disabled file.
  ASSERT_TRUE(toggle_mod("b", "coolmod-1.2.jar"));
  EXPECT_EQ(read_all(tracked_mods_path(game(), "b")), before);
  auto list = get_build_mods("b");
  EXPECT_EQ((*list)[0]["filename"], "coolmod-1.2.jar.disabled");
  EXPECT_EQ((*list)[0]["name"], "Cool Mod");
  EXPECT_EQ((*list)[0]["projectId"], "PID");
}

TEST_F(ModCommands, ToggleNeverOverwritesAnExistingFile) {
  touch(mods() / "a.jar", "enabled copy");
  touch(mods() / "a.jar.disabled", "disabled copy");
  // With both names present the rename is refused rather than replacing the other copy, and both
  // contents stay as they were.
  auto answer = toggle_mod("b", "a.jar");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Не удалось переключить мод: " + fakes::system_text("File exists (os error 17)", 183));
  EXPECT_EQ(read_all(mods() / "a.jar"), "enabled copy");
  EXPECT_EQ(read_all(mods() / "a.jar.disabled"), "disabled copy");
}

TEST_F(ModCommands, CoreModsAreRefusedBeforeAnyFileAccess) {
  // None of these files exist. Core names are refused by prefix, in any case and disabled or not,
  // before the folder is looked at. The file made afterwards shows that a real core jar also
  // survives a removal request.
  for (const std::string name : {"fabric-api-0.1.jar.disabled", "Vexorellium-2.0.jar", "FABRIC-API-x.jar"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(toggle_mod("b", name), fail("Системный мод ядра нельзя отключить"));
    EXPECT_EQ(remove_mod("b", name), fail("Системный мод ядра нельзя удалить"));
  }
  touch(mods() / "vexorellium-2.0.jar");
  EXPECT_EQ(remove_mod("b", "vexorellium-2.0.jar"), fail("Системный мод ядра нельзя удалить"));
  EXPECT_TRUE(fs::exists(mods() / "vexorellium-2.0.jar"));
}

TEST_F(ModCommands, ToggleOfMissingOrUnsafeNames) {
  touch(game() / "builds" / "b" / "outside.jar");
  // Empty and dot names, names with either kind of slash, and a drive-style colon all answer as
  // missing, and the file one level above the mods folder is left alone.
  for (const std::string name : {"missing.jar", "", ".", "..", "../outside.jar", "a/b.jar", "a\\b.jar", "c:x.jar"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(toggle_mod("b", name), fail("Файл мода не найден"));
  }
  EXPECT_TRUE(fs::exists(game() / "builds" / "b" / "outside.jar"));
  // A folder of that name counts as existing.
  fs::create_directories(mods() / "folder.jar");
  // Unlike the listing, which leaves such folders out, toggle accepts a folder with a jar name.
  EXPECT_EQ(toggle_mod("b", "folder.jar"), json("folder.jar.disabled"));
}

TEST_F(ModCommands, RemoveDeletesTheFileAndItsRecord) {
  touch(mods() / "coolmod-1.2.jar.disabled");
  TrackedModMeta other{"O", "o", "O", "v", "1", "other.jar"};
  save_tracked_mods(game(), "b", {{"coolmod-1.2.jar", record}, {"other.jar", other}});
  // Given the disabled name, removal still drops the record under the enabled name, keeps other
  // records, and answers null.
  EXPECT_EQ(remove_mod("b", "coolmod-1.2.jar.disabled"), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / "coolmod-1.2.jar.disabled"));
  EXPECT_EQ(load_tracked_mods(game(), "b"), (TrackedMods{{"other.jar", other}}));
}

TEST_F(ModCommands, RemoveOfAMissingFile) {
  save_tracked_mods(game(), "b", {{"coolmod-1.2.jar", record}});
  // A missing file is not an error, and its stale record is still dropped.
  EXPECT_EQ(remove_mod("b", "coolmod-1.2.jar"), json(nullptr));
  EXPECT_TRUE(load_tracked_mods(game(), "b").empty());
  // Without a record the metadata file is not touched, nor created.
  EXPECT_EQ(remove_mod("c", "nothing.jar"), json(nullptr));
  EXPECT_FALSE(fs::exists(tracked_mods_path(game(), "c")));
}

#ifndef _WIN32  // names that are not UTF-8 exist only where names are bytes: Linux only
// A file whose own name is not UTF-8 is listed with U+FFFD, and that listed name finds it.
TEST_F(ModCommands, ANameThatIsNotUtf8IsManagedByItsListedName) {
  // The shown name is the own name with its byte replaced, as the listing presents it; both
  // strings are expected to reach the same file on disk.
  const std::string shown = "caf\xEF\xBF\xBD-1.0.jar";
  const std::string own = "caf\xE9-1.0.jar";
  touch(mods() / own, "latin-1 name");
  auto listed = get_build_mods("b");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["filename"], shown);

  // Toggling by the shown name renames the real file, so the on-disk name keeps its original byte.
  EXPECT_EQ(toggle_mod("b", shown), json(shown + ".disabled"));
  EXPECT_TRUE(fs::exists(mods() / (own + ".disabled"))) << "the file's own bytes are kept";
  EXPECT_EQ((*get_build_mods("b"))[0]["enabled"], false);
  EXPECT_EQ(toggle_mod("b", shown + ".disabled"), json(shown));
  EXPECT_TRUE(fs::exists(mods() / own));

  // A record saved under the shown name is the one removal drops.
  save_tracked_mods(game(), "b", {{shown, record}});
  EXPECT_EQ(remove_mod("b", shown), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / own));
  EXPECT_TRUE(load_tracked_mods(game(), "b").empty());
  EXPECT_EQ(remove_mod("b", shown), json(nullptr)) << "gone: as for any missing file";
  EXPECT_EQ(toggle_mod("b", shown), fail("Файл мода не найден"));
}
#endif

#ifndef _WIN32  // names that are not UTF-8 exist only where names are bytes: Linux only
TEST_F(ModCommands, ANameShownForSeveralFilesNamesNone) {
  const std::string shown = "x\xEF\xBF\xBD.jar";
  const std::vector<std::string> files = {"x\xE9.jar", "x\xFF.jar"};
  for (const auto& f : files) touch(mods() / f);
  // Two files share one shown name, so it names neither of them. Toggle answers as missing,
  // removal fails instead of answering null, and both files stay.
  EXPECT_EQ(toggle_mod("b", shown), fail("Файл мода не найден"));
  auto removed = remove_mod("b", shown);
  ASSERT_FALSE(removed) << "success would say a file is gone";
  EXPECT_TRUE(removed.error().starts_with("Не удалось удалить мод: ")) << removed.error();
  for (const auto& f : files) EXPECT_TRUE(fs::exists(mods() / f)) << f;
}

// A file whose own name holds U+FFFD is the file of that name, even beside one that is shown the
// same way; the other is reached by the shown name once it is the only one left.
TEST_F(ModCommands, TheFileOfExactlyTheGivenNameWins) {
  const std::string exact = "a\xEF\xBF\xBD.jar";
  const std::string latin = "a\xE9.jar";
  touch(mods() / exact, "exact");
  touch(mods() / latin, "latin-1");

  // An exact on-disk match is taken before the shown-name lookup, so the Latin-1 file is not
  // touched here.
  EXPECT_EQ(toggle_mod("b", exact), json(exact + ".disabled"));
  EXPECT_TRUE(fs::exists(mods() / (exact + ".disabled")));
  EXPECT_TRUE(fs::exists(mods() / latin)) << "the other file is not touched";
  EXPECT_EQ(toggle_mod("b", exact + ".disabled"), json(exact));
  EXPECT_EQ(fakes::read_file((mods() / exact).string()), "exact");

  EXPECT_EQ(remove_mod("b", exact), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / exact));
  EXPECT_EQ(fakes::read_file((mods() / latin).string()), "latin-1");

  // With the exact file gone, the shown name matches only the remaining file, so the same call now
  // removes that one.
  EXPECT_EQ(remove_mod("b", exact), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / latin));
}
#endif

TEST_F(ModCommands, RemoveOfReadOnlyFileAndOfAFolder) {
  touch(mods() / "ro.jar");
  // The file is made read-only before removal, and the test still expects it to go.
  fs::permissions(mods() / "ro.jar", fs::perms::owner_read);
  EXPECT_EQ(remove_mod("b", "ro.jar"), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / "ro.jar"));

  fs::create_directories(mods() / "dir.jar");
  save_tracked_mods(game(), "b", {{"dir.jar", record}});
  // A folder with a jar name cannot be removed. The failure carries the system text and the record
  // stays.
  auto answer = remove_mod("b", "dir.jar");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Не удалось удалить мод: " + fakes::system_text("Is a directory (os error 21)", 5));
  EXPECT_EQ(load_tracked_mods(game(), "b").size(), 1u);
}

#ifndef _WIN32  // a file size limit (RLIMIT_FSIZE): Linux only
TEST_F(ModCommands, RemoveWhenTheMetadataCannotBeWritten) {
  touch(mods() / "coolmod-1.2.jar");
  const TrackedModMeta other{"O", "o", "Other", "v", "1", "other.jar"};
  save_tracked_mods(game(), "b", {{"coolmod-1.2.jar", record}, {"other.jar", other}});
  // A file-size limit makes every write of the metadata fail (root ignores read-only folders).
  auto answer = [&] {
    // The limit lasts only while the lambda runs, so later writes in the test are unaffected. The
    // removal still answers null with the jar gone, and both records remain because their rewrite
    // failed.
    fakes::FileSizeLimit limit(16);
    EXPECT_TRUE(limit.ok());
    return remove_mod("b", "coolmod-1.2.jar");
  }();
  EXPECT_EQ(answer, json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / "coolmod-1.2.jar"));
  auto tracked = load_tracked_mods(game(), "b");
  EXPECT_EQ(tracked.size(), 2u);
  EXPECT_TRUE(tracked.contains("coolmod-1.2.jar"));
}
#endif

TEST_F(ModCommands, RemoveWithAReadOnlyMetadataFileKeepsTheRecord) {
  touch(mods() / "coolmod-1.2.jar");
  save_tracked_mods(game(), "b", {{"coolmod-1.2.jar", record}});
  const auto meta = tracked_mods_path(game(), "b");
  // The outcome matches the size-limit case: the jar goes, the record stays, and removal answers
  // null.
  fs::permissions(meta, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(remove_mod("b", "coolmod-1.2.jar"), json(nullptr));
  EXPECT_FALSE(fs::exists(mods() / "coolmod-1.2.jar"));
  EXPECT_TRUE(load_tracked_mods(game(), "b").contains("coolmod-1.2.jar"));
}

}  // namespace
}  // namespace vexo::mods
