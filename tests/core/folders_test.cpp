/*
 * Tests how the folder helpers derive paths: the data folder from the home and config environment,
 * the game folder from a settings string, per-build folders from ids, and how paths are compared
 * and turned into UTF-8 text. On Linux, ScopedEnv sets HOME or XDG_CONFIG_HOME for one test and
 * puts the earlier value back when it goes out of scope. The guards in a test are destroyed in
 * reverse order, so the environment ends as it started.
 */
#include "core/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/temp_dir.hpp"
#include "util/utf8_path.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32  // the environment variables of the XDG folders: Linux only
// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before the change so the destructor can restore it; a null value
  // unsets the variable rather than setting it empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // A variable that did not exist before construction is unset again, not set to an empty value.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the caller's name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

#endif

TEST(DataDir, IsTheConfigFolderJoinedWithVexorellium) {
  fakes::TempDataHome home;
  EXPECT_EQ(data_dir(), home.home() / ".vexorellium");
  EXPECT_EQ(settings_path(), home.home() / ".vexorellium" / "launcher_settings.json");
}

#ifndef _WIN32  // HOME and XDG_CONFIG_HOME: Linux only
// With XDG_CONFIG_HOME unset, the data folder is found under HOME/.config.
TEST(DataDir, FallsBackToDotConfigInHome) {
  fakes::TempDir home;
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home_env("HOME", home.path().c_str());
  EXPECT_EQ(data_dir(), home.path() / ".config" / ".vexorellium");
}
#endif

#ifndef _WIN32  // HOME and XDG_CONFIG_HOME: Linux only
// An empty value takes the same fallback as an unset one.
TEST(DataDir, EmptyConfigVariableCountsAsUnset) {
  fakes::TempDir home;
  ScopedEnv config("XDG_CONFIG_HOME", "");
  ScopedEnv home_env("HOME", home.path().c_str());
  EXPECT_EQ(data_dir(), home.path() / ".config" / ".vexorellium");
}
#endif

// Blanks at either end are trimmed, including the escaped non-ASCII sequences, while inner blanks
// stay. Relative paths pass through unchanged. Input that is empty or only white space gives the
// data folder.
TEST(GameDir, TrimsUnicodeWhiteSpaceAndFallsBackToTheDataFolder) {
  fakes::TempDataHome home;
  struct Case {
    std::string gameDir;
    fs::path expected;
  } cases[] = {
      {"  /srv/games/vexo  ", "/srv/games/vexo"},
      {"\xC2\xA0/srv/games\xE3\x80\x80", "/srv/games"},
      {"relative/folder", "relative/folder"},
      {"/with inner blanks/x", "/with inner blanks/x"},
      {"", home.data_dir()},
      {"   ", home.data_dir()},
      {"\t\n\xE2\x80\xA8", home.data_dir()},
  };
  // The brackets in the failure message show leading and trailing blanks.
  for (const auto& c : cases) EXPECT_EQ(game_dir(c.gameDir), c.expected) << "[" << c.gameDir << "]";
}

// Only a plain single name gets builds/<id>, and case matters: DEFAULT-12111 and "..." count as
// plain. default-12111, "", ".", "..", separators of either kind, a drive and an absolute path all
// map to the game folder, so no id reaches outside builds.
TEST(BuildDir, PlainIdsGetAFolderUnderBuildsEverythingElseIsTheGameFolder) {
  const fs::path game = "/games/vexo";
  struct Case {
    std::string id;
    fs::path expected;
  } cases[] = {
      {"default-1214", game / "builds" / "default-1214"},
      {"default-263", game / "builds" / "default-263"},
      {"custom-1700000000", game / "builds" / "custom-1700000000"},
      {"DEFAULT-12111", game / "builds" / "DEFAULT-12111"},
      {"...", game / "builds" / "..."},
      {"default-12111", game},
      {"", game},
      {".", game},
      {"..", game},
      {"a/b", game},
      {"../escape", game},
      {"a\\b", game},
      {"C:", game},
      {"/abs", game},
  };
  // In every case, the mods folder sits under whatever build_dir chose, including the game-folder
  // fallback.
  for (const auto& c : cases) {
    EXPECT_EQ(build_dir(game, c.id), c.expected) << "[" << c.id << "]";
    EXPECT_EQ(build_mods_dir(game, c.id), c.expected / "mods") << "[" << c.id << "]";
  }
}

TEST(AccountFilePath, LiesInVexorelliumOfTheGameFolder) {
  EXPECT_EQ(account_file_path("/g"), fs::path("/g/Vexorellium/globals_auth.json"));
}

// Components are compared without touching the disk: trailing and doubled separators and "." are
// ignored, case counts, and ".." is kept, so /a/b/.. differs from /a.
TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(same_path("/a/b", "/a/b/"));
  EXPECT_TRUE(same_path("/a//b", "/a/b"));
  EXPECT_TRUE(same_path("/a/./b", "/a/b"));
  EXPECT_FALSE(same_path("/a/b", "/a/B"));
  EXPECT_FALSE(same_path("/a/b", "/a/b/builds/x"));
  EXPECT_FALSE(same_path("/a/b/..", "/a"));  // no resolving of ".."
}

// Valid UTF-8 passes through unchanged; a byte that is not valid UTF-8 is replaced by the
// replacement sequence in the expected text.
TEST(PathText, ReplacesBytesWithoutATextForm) {
  EXPECT_EQ(path_text(path_from_utf8("/home/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0")), "/home/\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0");
  EXPECT_EQ(path_text(path_from_utf8("/home/\xFF" "x")), "/home/\xEF\xBF\xBD" "x");
}

#ifdef _WIN32
// A UTF-16 name may hold a lone surrogate; a pair is one character.
TEST(PathText, ReplacesLoneSurrogatesAndJoinsPairs) {
  // A lone high or low surrogate, in the middle or at the end, is replaced, while a proper pair
  // becomes one four-byte UTF-8 character.
  EXPECT_EQ(path_text(std::filesystem::path(L"C:\\b\xD800x")), "C:\\b\xEF\xBF\xBD" "x");
  EXPECT_EQ(path_text(std::filesystem::path(L"C:\\b\xDC00")), "C:\\b\xEF\xBF\xBD");
  EXPECT_EQ(path_text(std::filesystem::path(L"C:\\\xD83D\xDE00")), "C:\\\xF0\x9F\x98\x80");
}
#endif

}  // namespace
}  // namespace vexo::core
