/*
 * Tests loading and saving the launcher settings file in the data folder, together with the side
 * files a save writes into the game folder. A missing or damaged file loads as the full defaults,
 * a few members are corrected on load, and unknown keys travel in extra. An account file in the
 * game folder can supply a missing token. A save writes the record keys in a fixed order, protects
 * four tokens in the settings file, writes the plain values to the account and telegram files, and
 * writes FPS-boost files for the game folder and the active build. Each test gets a fresh
 * temporary home from the fixture.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "core/folders.hpp"
#include "fakes/error_text.hpp"
#include "fakes/json_text.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/secret_store.hpp"
#include "test_files.hpp"

namespace vexo::core {
namespace {

namespace fs = std::filesystem;
using testing_files::read;
using testing_files::write;

// Expected text for the defaults: two-space indent, keys in record order, null for each unset
// optional, and no trailing newline. The caller passes gameDir already escaped as JSON text.
std::string defaults_file_text(const std::string& gameDir) {
  return "{\n"
         "  \"nickname\": \"VexoPlayer\",\n"
         "  \"ramMb\": 4096,\n"
         "  \"gameDir\": \"" + gameDir + "\",\n"
         "  \"language\": \"ru\",\n"
         "  \"customWallpaper\": null,\n"
         "  \"accountType\": \"offline\",\n"
         "  \"msUsername\": null,\n"
         "  \"msUuid\": null,\n"
         "  \"msAccessToken\": null,\n"
         "  \"msRefreshToken\": null,\n"
         "  \"globalsServer\": null,\n"
         "  \"globalsLogin\": null,\n"
         "  \"globalsToken\": null,\n"
         "  \"closeOnLaunch\": true,\n"
         "  \"incognito\": false,\n"
         "  \"fpsBoost\": false,\n"
         "  \"installRecommendedMods\": false,\n"
         "  \"telegramEnabled\": false,\n"
         "  \"telegramToken\": null,\n"
         "  \"telegramChatId\": null,\n"
         "  \"activeBuildId\": \"default-12111\"\n"
         "}";
}

// Each test builds a new TempDataHome, so data() starts as a fresh folder that does not yet exist.
class SettingsTest : public testing::Test {
 protected:
  fakes::TempDataHome home;
  fs::path data() const { return home.data_dir(); }
  void write_settings(std::string_view text) { write(data() / "launcher_settings.json", text); }
  // Dereferences the read result, so the file must exist, and json::parse throws on damaged text.
  json file_json() { return json::parse(*read(data() / "launcher_settings.json")); }
};

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndWritesNothing) {
  const LauncherSettings settings = load_settings();
  EXPECT_EQ(settings, default_settings());
  EXPECT_EQ(settings.gameDir, data().string());
  EXPECT_EQ(settings.nickname, "VexoPlayer");
  EXPECT_EQ(settings.ramMb, 4096u);
  EXPECT_TRUE(settings.closeOnLaunch);
  EXPECT_EQ(settings.activeBuildId, "default-12111");
  // Loading only reads: not even the data folder is created.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(SettingsTest, DefaultsAreWrittenInRecordOrderWithTwoSpaces) {
  ASSERT_TRUE(save_settings(default_settings()));
  EXPECT_EQ(read(settings_path()), defaults_file_text(fakes::json_path_text(data())));
}

TEST_F(SettingsTest, NonAsciiIsWrittenAsItIs) {
  LauncherSettings settings = default_settings();
  settings.nickname = "Игрок";
  ASSERT_TRUE(save_settings(settings));
  // Non-ASCII text is stored as raw UTF-8 bytes, not as escapes.
  EXPECT_NE(read(settings_path())->find("\"nickname\": \"Игрок\","), std::string::npos);
  EXPECT_EQ(load_settings().nickname, "Игрок");
}

// Language is kept only when it matches exactly, so case, padding or another code falls back to
// ru. ramMb below 1024 becomes 4096, while 1024 up to the 32-bit maximum is kept. An empty
// activeBuildId becomes default-12111, but blanks are kept.
TEST_F(SettingsTest, LoadFixesLanguageRamAndActiveBuild) {
  struct Case {
    const char* member;
    json stored;
    json loaded;
  } cases[] = {
      {"language", "en", "en"},          {"language", "EN", "ru"},
      {"language", "de", "ru"},          {"language", "", "ru"},
      {"language", "ru ", "ru"},         {"ramMb", 0, 4096},
      {"ramMb", 1023, 4096},             {"ramMb", 1024, 1024},
      {"ramMb", 100000, 100000},         {"ramMb", 4294967295u, 4294967295u},
      {"activeBuildId", "", "default-12111"}, {"activeBuildId", "  ", "  "},
      {"activeBuildId", "custom-1", "custom-1"},
  };
  for (const auto& c : cases) {
    json file = json::object();
    file[c.member] = c.stored;
    write_settings(file.dump());
    // Going through settings_to_json lets the stored and loaded JSON values be compared directly,
    // whatever the member's C++ type.
    EXPECT_EQ(settings_to_json(load_settings())[c.member], c.loaded) << c.member << " " << c.stored.dump();
  }
}

// Each absent key takes its own default. The second file checks that incognito falls back once it
// is no longer written.
TEST_F(SettingsTest, MissingKeysTakeTheirDefaults) {
  write_settings(R"({"nickname":"Steve","incognito":true})");
  const auto settings = load_settings();
  EXPECT_EQ(settings.nickname, "Steve");
  EXPECT_TRUE(settings.incognito);
  EXPECT_TRUE(settings.closeOnLaunch);
  EXPECT_FALSE(settings.fpsBoost);
  EXPECT_EQ(settings.gameDir, data().string());

  write_settings(R"({"closeOnLaunch":false})");
  EXPECT_FALSE(load_settings().closeOnLaunch);
  EXPECT_FALSE(load_settings().incognito);
}

// Each of these rejects the whole file, so even the valid nickname is lost. The causes are a wrong
// type, a negative, fractional or over-32-bit ramMb (even 2048.0), null for a non-optional member,
// a repeated record key, a byte-order mark, anything after the object, invalid UTF-8, a non-object
// top level, truncation, or empty text.
TEST_F(SettingsTest, DamagedFilesReadAsTheFullDefaults) {
  const char* files[] = {
      R"({"nickname":"Steve","ramMb":-1})",
      R"({"nickname":"Steve","ramMb":4096.5})",
      R"({"nickname":"Steve","ramMb":"4096"})",
      R"({"nickname":"Steve","ramMb":4294967296})",
      R"({"nickname":"Steve","ramMb":2048.0})",
      R"({"nickname":"Steve","nickname":"Alex"})",
      R"({"nickname":"Steve","closeOnLaunch":"yes"})",
      R"({"nickname":"Steve","customWallpaper":5})",
      R"({"nickname":"Steve","activeBuildId":null})",
      R"({"nickname":"Steve","incognito":null})",
      "\xEF\xBB\xBF{\"nickname\":\"Steve\"}",
      R"({"nickname":"Steve"} x)",
      R"({"nickname":"Steve"}{})",
      "{\"nickname\":\"St\xFF\"}",
      R"(["nickname","Steve"])",
      R"({"nickname":"Steve")",
      "",
  };
  for (const char* file : files) {
    write_settings(file);
    EXPECT_EQ(load_settings(), default_settings()) << file;
  }
}

// Folders standing where the settings and account files belong are read as missing files, not as
// errors.
TEST_F(SettingsTest, AFolderInPlaceOfTheFilesReadsAsMissing) {
  fs::create_directories(data() / "launcher_settings.json");
  fs::create_directories(data() / "Vexorellium/globals_auth.json");
  EXPECT_EQ(load_settings(), default_settings());
}

// Trailing white space does not count as content after the object.
TEST_F(SettingsTest, TrailingWhiteSpaceAfterTheObjectIsFine) {
  write_settings("{\"nickname\":\"Steve\"}\n\t \r\n");
  EXPECT_EQ(load_settings().nickname, "Steve");
}

// Unknown keys keep their file order, and for a repeated unknown key the last value wins. On save
// they follow the record keys: 21 record keys plus zeta and alpha gives 23, with activeBuildId at
// index 20.
TEST_F(SettingsTest, UnknownKeysSurviveLoadAndSaveAfterTheRecordKeys) {
  write_settings(R"({"zeta":{"nested":[1,2,{"a":null}]},"nickname":"Steve","alpha":1.5,"alpha":"last wins"})");
  auto settings = load_settings();
  EXPECT_EQ(settings.nickname, "Steve");
  EXPECT_EQ(settings.extra, json::parse(R"({"zeta":{"nested":[1,2,{"a":null}]},"alpha":"last wins"})"));
  const json answered = settings_to_json(settings);
  EXPECT_EQ(answered["zeta"], json::parse(R"({"nested":[1,2,{"a":null}]})"));

  ASSERT_TRUE(save_settings(settings));
  const json saved = file_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  ASSERT_EQ(keys.size(), 23u);
  EXPECT_EQ(keys[20], "activeBuildId");
  EXPECT_EQ(keys[21], "zeta");
  EXPECT_EQ(keys[22], "alpha");
  // Nested unknown values are printed with the same two-space indent, deepening per level.
  EXPECT_NE(read(settings_path())->find("  \"zeta\": {\n    \"nested\": [\n      1,"), std::string::npos);
  EXPECT_EQ(load_settings().extra, settings.extra);
}

// The check for repeated keys applies only at the top level of the record.
TEST_F(SettingsTest, DuplicatedKeysInsideAnUnknownValueDoNotRejectTheRecord) {
  write_settings(R"({"nickname":"Steve","other":{"nickname":1,"nickname":2}})");
  EXPECT_EQ(load_settings().nickname, "Steve");
}

// The four tokens must not appear in the settings file. Each stored value must open with
// unprotect_secret, while the chat id and login stay plain. Loading and settings_to_json give back
// the plain values.
TEST_F(SettingsTest, SecretsAreProtectedInTheFileAndPlainEverywhereElse) {
  LauncherSettings settings = default_settings();
  settings.msAccessToken = "access-secret";
  settings.msRefreshToken = "refresh-secret";
  settings.globalsLogin = "player";
  settings.globalsToken = "globals-secret";
  settings.telegramToken = "123:telegram-secret";
  settings.telegramChatId = "42";
  ASSERT_TRUE(save_settings(settings));

  const std::string text = *read(settings_path());
  for (const char* secret : {"access-secret", "refresh-secret", "globals-secret", "telegram-secret"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  const json file = file_json();
  for (const char* key : {"msAccessToken", "msRefreshToken", "globalsToken", "telegramToken"}) {
    ASSERT_TRUE(file[key].is_string()) << key;
    EXPECT_TRUE(platform::unprotect_secret(file[key].get<std::string>())) << key;
  }
  EXPECT_EQ(file["telegramChatId"], "42");
  EXPECT_EQ(file["globalsLogin"], "player");

  EXPECT_EQ(load_settings(), settings);
  EXPECT_EQ(settings_to_json(settings)["globalsToken"], "globals-secret");
  // The client reads its files in plain text.
  EXPECT_EQ(read(data() / "Vexorellium/globals_auth.json"), R"({"login":"player","token":"globals-secret"})");
#ifndef _WIN32  // file modes: Linux only (a Windows profile's folders are its owner's already)
  // On Linux the account file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(data() / "Vexorellium/globals_auth.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // The telegram properties file in the game folder holds the token and chat id in plain text.
  EXPECT_EQ(read(data() / "telegram.properties"),
            "#Vexorellium TelegramHelper\ntoken=123:telegram-secret\nchat_id=42\n");
}

// A plain value loads unchanged, and so does a marked value that fails to open; the next save
// protects them.
TEST_F(SettingsTest, PlainSecretsLoadAsTheyStandAndAreProtectedAtTheNextSave) {
  write_settings(R"({"globalsLogin":"p","globalsToken":"plain-token","msAccessToken":"vexo-protected:v1:bm9pc2U="})");
  auto settings = load_settings();
  EXPECT_EQ(settings.globalsToken, "plain-token");
  // A marked value that does not open is also taken as it stands.
  EXPECT_EQ(settings.msAccessToken, "vexo-protected:v1:bm9pc2U=");
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(settings_path())->find("plain-token"), std::string::npos);
  EXPECT_EQ(load_settings().globalsToken, "plain-token");
}

// When the settings token is null or empty, a string token in the account file fills it. The login
// then comes from the file too: it is absent when the file has no login or a non-string one, even
// if the settings had one.
TEST_F(SettingsTest, AccountFileSuppliesAMissingToken) {
  write_settings(R"({"globalsLogin":"from-settings","globalsToken":null})");
  write(data() / "Vexorellium/globals_auth.json", R"({"token":"file-token"})");
  auto settings = load_settings();
  EXPECT_EQ(settings.globalsToken, "file-token");
  EXPECT_EQ(settings.globalsLogin, std::nullopt);

  write(data() / "Vexorellium/globals_auth.json", R"({"login":"file-login","token":"file-token"})");
  write_settings(R"({"globalsToken":""})");
  settings = load_settings();
  EXPECT_EQ(settings.globalsToken, "file-token");
  EXPECT_EQ(settings.globalsLogin, "file-login");

  write(data() / "Vexorellium/globals_auth.json", R"({"login":7,"token":"file-token"})");
  EXPECT_EQ(load_settings().globalsLogin, std::nullopt);
}

// The file is skipped when its token is empty, missing or not a string, or when it is not a lone
// JSON object. The settings login is then kept and the token stays null. A token of the settings'
// own wins over the file's.
TEST_F(SettingsTest, AccountFileIsIgnoredWhenUnusableOrNotNeeded) {
  write_settings(R"({"globalsLogin":"kept","globalsToken":null})");
  for (const char* file : {R"({"login":"x","token":""})", R"({"login":"x","token":5})", R"({"login":"x"})",
                           R"(["token","x"])", "not json", R"({"login":"x","token":"t"} trailing)"}) {
    write(data() / "Vexorellium/globals_auth.json", file);
    auto settings = load_settings();
    EXPECT_EQ(settings.globalsToken, std::nullopt) << file;
    EXPECT_EQ(settings.globalsLogin, "kept") << file;
  }
  write(data() / "Vexorellium/globals_auth.json", R"({"login":"x","token":"file-token"})");
  write_settings(R"({"globalsLogin":"kept","globalsToken":"own"})");
  EXPECT_EQ(load_settings().globalsToken, "own");
  EXPECT_EQ(load_settings().globalsLogin, "kept");
}

// The account file is looked up in the trimmed game folder, not in the data folder.
TEST_F(SettingsTest, AccountFileIsReadFromTheGameFolder) {
  fakes::TempDir game;
  write_settings(json{{"gameDir", "  " + game.path().string() + " "}}.dump());
  write(game / "Vexorellium/globals_auth.json", R"({"login":"g","token":"game-token"})");
  EXPECT_EQ(load_settings().globalsToken, "game-token");
}

// The account file is written only when both login and token are non-empty. An empty value leaves
// the existing file alone, while a null value removes the file but keeps its folder.
TEST_F(SettingsTest, SaveWritesRemovesOrKeepsTheAccountFile) {
  const fs::path account = data() / "Vexorellium/globals_auth.json";
  LauncherSettings settings = default_settings();
  settings.globalsLogin = "login";
  settings.globalsToken = "token";
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(account), R"({"login":"login","token":"token"})");

  settings.globalsToken = "";  // present but empty: left as it is
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(account), R"({"login":"login","token":"token"})");

  settings.globalsToken = "token";
  settings.globalsLogin = "";
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(account), R"({"login":"login","token":"token"})");

  settings.globalsLogin = std::nullopt;
  ASSERT_TRUE(save_settings(settings));
  EXPECT_FALSE(fs::exists(account));
  EXPECT_TRUE(fs::is_directory(data() / "Vexorellium"));

  settings.globalsLogin = "login";
  ASSERT_TRUE(save_settings(settings));
  settings.globalsToken = std::nullopt;
  ASSERT_TRUE(save_settings(settings));
  EXPECT_FALSE(fs::exists(account));
}

// The FPS-boost file always goes to the game folder's config. The default build gets no builds
// folder, while another active build also gets its own copy.
TEST_F(SettingsTest, SaveWritesFpsBoostForGameAndActiveBuild) {
  LauncherSettings settings = default_settings();
  settings.fpsBoost = true;
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(data() / "config/vexorellium-fpsboost.txt"), "true\n");
  EXPECT_FALSE(fs::exists(data() / "builds"));

  settings.activeBuildId = "custom-3";
  settings.fpsBoost = false;
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read(data() / "config/vexorellium-fpsboost.txt"), "false\n");
  EXPECT_EQ(read(data() / "builds/custom-3/config/vexorellium-fpsboost.txt"), "false\n");
  // Telegram files only once something is set; no cosmetics files from a settings save.
  EXPECT_FALSE(fs::exists(data() / "telegram.properties"));
  EXPECT_FALSE(fs::exists(data() / "config/vexorellium-cosmetics.properties"));

  settings.telegramToken = "tok";
  settings.telegramEnabled = false;
  ASSERT_TRUE(save_settings(settings));
  // The build's telegram file is written as soon as a token is set, even with telegram disabled; a
  // missing chat id is written empty.
  EXPECT_EQ(read(data() / "builds/custom-3/config/vexorellium-telegram.properties"),
            "#Vexorellium TelegramHelper\ntoken=tok\nchat_id=\n");
}

// Saving writes values as given: the load-time corrections of ramMb, language and activeBuildId
// are not applied.
TEST_F(SettingsTest, SaveKeepsTheRecordUnchanged) {
  LauncherSettings settings = default_settings();
  settings.ramMb = 512;
  settings.language = "de";
  settings.activeBuildId = "";
  ASSERT_TRUE(save_settings(settings));
  const json file = file_json();
  EXPECT_EQ(file["ramMb"], 512);
  EXPECT_EQ(file["language"], "de");
  EXPECT_EQ(file["activeBuildId"], "");
}

// The settings file stays in the data folder while the side files follow gameDir, and the gameDir
// string loads back unchanged.
TEST_F(SettingsTest, SettingsFileStaysInTheDataFolderWithAnotherGameFolder) {
  fakes::TempDir elsewhere;
  LauncherSettings settings = default_settings();
  settings.gameDir = (elsewhere.path() / "game").string();
  ASSERT_TRUE(save_settings(settings));
  EXPECT_TRUE(fs::exists(data() / "launcher_settings.json"));
  EXPECT_FALSE(fs::exists(elsewhere / "game/launcher_settings.json"));
  EXPECT_TRUE(fs::exists(elsewhere / "game/config/vexorellium-fpsboost.txt"));
  EXPECT_EQ(load_settings().gameDir, settings.gameDir);
}

// A game folder that cannot be created fails with a create_dir_all prefix before the settings file
// exists. A failed write of the settings file stops the save before the game folder's config files
// are written.
TEST_F(SettingsTest, SaveReportsTheGameFolderAndTheSettingsFile) {
  fakes::TempDir elsewhere;
  write(elsewhere / "file", "x");
  LauncherSettings settings = default_settings();
  settings.gameDir = (elsewhere.path() / "file" / "game").string();
  auto failed = save_settings(settings);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "create_dir_all: " + fakes::system_text("Not a directory (os error 20)", 267));
  EXPECT_FALSE(fs::exists(settings_path()));

  // The data folder cannot hold the file: a plain file stands where the folder should be.
  write(home.home() / ".vexorellium", "not a folder");
  settings.gameDir = (elsewhere.path() / "game").string();
  failed = save_settings(settings);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("write settings: ")) << failed.error();
  EXPECT_TRUE(failed.error().ends_with(fakes::system_text("Not a directory (os error 20)", 267))) << failed.error();
  EXPECT_FALSE(fs::exists(elsewhere / "game/config")) << "nothing further is written";
}

// A wrong type is reported with the key's name, and a non-object or a wrong-typed optional member
// is rejected too.
TEST_F(SettingsTest, SettingsFromJsonNamesTheWrongKey) {
  auto rejected = settings_from_json(json::parse(R"({"ramMb":"4096"})"));
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().find("ramMb"), std::string::npos);
  EXPECT_FALSE(settings_from_json(json::parse("[]")));
  EXPECT_FALSE(settings_from_json(json::parse(R"({"msUuid":false})")));
}

}  // namespace
}  // namespace vexo::core
