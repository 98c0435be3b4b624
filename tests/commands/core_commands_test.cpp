// The launcher core's short commands, called as the front end calls them: by name, with a JSON
// object of arguments, through the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "commands/dispatcher.hpp"
#include "fakes/error_text.hpp"
#include "fakes/json_text.hpp"
#include "fakes/recording_app.hpp"
#ifndef _WIN32
#include "fakes/recording_file_manager.hpp"
#endif
#include "fakes/temp_dir.hpp"
#include "platform/file_manager.hpp"

namespace vexo::commands {
namespace {

namespace fs = std::filesystem;

// Answers nullopt when the file cannot be opened, so a test can tell a missing file from an empty
// one; otherwise it returns the whole content read in binary mode, so line endings are compared
// byte for byte.
std::optional<std::string> read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates any missing parent folders first, so a test can seed a nested path such as
// builds/custom-1/mods/a.jar under a data folder that does not exist yet; an existing file is
// overwritten.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh temporary data home and a recording app that collects the events the core
// emits. dispatcher_ is declared after app_ and pool_ because members are built in declaration
// order, and it needs both at construction.
class CoreCommandsTest : public testing::Test {
 protected:
  fakes::TempDataHome home_;
  fakes::RecordingApp app_;
  WorkerPool pool_;
  CommandDispatcher dispatcher_{app_, pool_};

  fs::path data() const { return home_.data_dir(); }

  // The dispatcher must accept the name (handle answers true) and hand its result to the callback;
  // if no result has arrived by the time handle returns, the call counts as failed with "no
  // answer".
  Result<json> call(std::string_view name, json args = json::object()) {
    std::optional<Result<json>> answer;
    EXPECT_TRUE(dispatcher_.handle(name, std::move(args), [&](Result<json> r) { answer = std::move(r); }));
    if (!answer) return fail("no answer");
    return *answer;
  }
  // Records a test failure naming the command and its error when the call fails, then returns a
  // JSON null so the test can go on and report later checks too.
  json ok(std::string_view name, json args = json::object()) {
    auto answer = call(name, std::move(args));
    EXPECT_TRUE(answer) << name << ": " << answer.error();
    return answer ? *answer : json();
  }
  // Parses the saved file directly rather than through get_settings; a missing file reads as the
  // text "null", so the result is a JSON null instead of a parse error.
  json settings_file() { return json::parse(read(data() / "launcher_settings.json").value_or("null")); }
};

// Collects each entry's "id" in list order, so whole lists of builds can be compared by identity
// and order in one check.
std::vector<std::string> ids(const json& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b["id"].get<std::string>());
  return out;
}

// The four built-in builds in the order get_builds answers them when no custom build is saved.
const std::vector<std::string> kDefaultIds = {"default-12111", "default-1214", "default-263", "default-vanilla"};

TEST_F(CoreCommandsTest, GetSettingsWithoutAFileAnswersTheDefaultsAndWritesNothing) {
  const json settings = ok("get_settings");
  EXPECT_EQ(dump_compact(settings),
            R"({"nickname":"VexoPlayer","ramMb":4096,"gameDir":")" + fakes::json_path_text(data()) +
                R"(","language":"ru","customWallpaper":null,"accountType":"offline","msUsername":null,)"
                R"("msUuid":null,"msAccessToken":null,"msRefreshToken":null,"globalsServer":null,)"
                R"("globalsLogin":null,"globalsToken":null,"closeOnLaunch":true,"incognito":false,)"
                R"("fpsBoost":false,"installRecommendedMods":false,"telegramEnabled":false,)"
                R"("telegramToken":null,"telegramChatId":null,"activeBuildId":"default-12111"})");
  // Reading the settings must not even create the data folder, let alone the settings file.
  EXPECT_FALSE(fs::exists(data()));
}

// Unknown keys such as "theme" are kept and missing fields are filled with defaults. The 512 MB is
// saved as sent, and only the next load answers 4096 in its place.
TEST_F(CoreCommandsTest, UpdateSettingsAnswersTheRecordAsReceived) {
  const json answer = ok("update_settings", {{"settings", {{"nickname", "Alex"}, {"ramMb", 512}, {"theme", {1, 2}}}}});
  EXPECT_EQ(answer["nickname"], "Alex");
  EXPECT_EQ(answer["ramMb"], 512);
  EXPECT_EQ(answer["closeOnLaunch"], true);
  EXPECT_EQ(answer["gameDir"], data().string());
  EXPECT_EQ(answer["theme"], json({1, 2}));
  // The last key being "theme" shows that the object keeps key order: the unknown key comes after
  // the known fields, both in the answer and in the file.
  EXPECT_EQ(std::prev(answer.end()).key(), "theme");

  const json file = settings_file();
  EXPECT_EQ(file["ramMb"], 512);
  EXPECT_EQ(std::prev(file.end()).key(), "theme");
  EXPECT_EQ(file["theme"], json({1, 2}));

  // The next load applies its fix-ups.
  const json loaded = ok("get_settings");
  EXPECT_EQ(loaded["ramMb"], 4096);
  EXPECT_EQ(loaded["theme"], json({1, 2}));
}

// Covers a string where a number belongs, a negative number, null for a flag, a number for a text
// field and settings that are not an object; each error must name both the command and the
// argument.
TEST_F(CoreCommandsTest, UpdateSettingsWithAWrongTypeIsRejectedAndSavesNothing) {
  for (json settings : {json{{"ramMb", "4096"}}, json{{"ramMb", -1}}, json{{"closeOnLaunch", nullptr}},
                        json{{"globalsToken", 5}}, json::array(), json("text")}) {
    auto answer = call("update_settings", {{"settings", settings}});
    ASSERT_FALSE(answer) << settings.dump();
    EXPECT_NE(answer.error().find("update_settings"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("settings"), std::string::npos) << answer.error();
  }
  // A missing settings argument is rejected too, and none of the attempts leaves a settings file
  // behind.
  EXPECT_FALSE(call("update_settings"));
  EXPECT_FALSE(fs::exists(data() / "launcher_settings.json"));
}

// One save spreads into the client's own files: the account file, the FPS-boost flag in the active
// build's config folder and the Telegram properties file.
TEST_F(CoreCommandsTest, UpdateSettingsWritesTheClientsFiles) {
  ok("update_settings", {{"settings",
                          {{"globalsLogin", "p"}, {"globalsToken", "secret-t"}, {"fpsBoost", true},
                           {"telegramToken", "bot"}, {"telegramChatId", "7"}, {"activeBuildId", "custom-1"}}}});
  EXPECT_EQ(read(data() / "Vexorellium/globals_auth.json"), R"({"login":"p","token":"secret-t"})");
  EXPECT_EQ(read(data() / "builds/custom-1/config/vexorellium-fpsboost.txt"), "true\n");
  EXPECT_EQ(read(data() / "telegram.properties"), "#Vexorellium TelegramHelper\ntoken=bot\nchat_id=7\n");
  // The token stays out of launcher_settings.json, yet get_settings still answers it, so it is
  // read back from the account file.
  EXPECT_EQ(read(data() / "launcher_settings.json")->find("secret-t"), std::string::npos);
  EXPECT_EQ(ok("get_settings")["globalsToken"], "secret-t");

  // A null login removes the account file even when a token is still sent.
  ok("update_settings", {{"settings", {{"globalsLogin", nullptr}, {"globalsToken", "secret-t"}}}});
  EXPECT_FALSE(fs::exists(data() / "Vexorellium/globals_auth.json"));
}

// With a null token in the settings, the token is taken from the client's account file. The login
// answers null although the settings file holds "old", and the read leaves that file byte for byte
// as it was.
TEST_F(CoreCommandsTest, GetSettingsReadsTheAccountFileBack) {
  write(data() / "launcher_settings.json", R"({"globalsLogin":"old","globalsToken":null})");
  write(data() / "Vexorellium/globals_auth.json", R"({"token":"from-client"})");
  const json settings = ok("get_settings");
  EXPECT_EQ(settings["globalsToken"], "from-client");
  EXPECT_EQ(settings["globalsLogin"], nullptr);
  EXPECT_EQ(read(data() / "launcher_settings.json"), R"({"globalsLogin":"old","globalsToken":null})");
}

// Logout clears the login and token, keeps every other key including unknown ones, removes the
// account file and saves the cleared token.
TEST_F(CoreCommandsTest, LogoutForgetsTheAccountAndKeepsEverythingElse) {
  ok("update_settings", {{"settings",
                          {{"globalsServer", "srv"}, {"globalsLogin", "p"}, {"globalsToken", "t"}, {"keep", true}}}});
  ASSERT_TRUE(fs::exists(data() / "Vexorellium/globals_auth.json"));
  const json answer = ok("logout_vexorellium");
  EXPECT_EQ(answer["globalsLogin"], nullptr);
  EXPECT_EQ(answer["globalsToken"], nullptr);
  EXPECT_EQ(answer["globalsServer"], "srv");
  EXPECT_EQ(answer["keep"], true);
  EXPECT_FALSE(fs::exists(data() / "Vexorellium/globals_auth.json"));
  EXPECT_EQ(settings_file()["globalsToken"], nullptr);
}

// With no settings file, logout still writes one, filled with the defaults.
TEST_F(CoreCommandsTest, LogoutWithoutAnAccountStillSaves) {
  const json answer = ok("logout_vexorellium");
  EXPECT_EQ(answer["globalsLogin"], nullptr);
  EXPECT_EQ(answer["globalsToken"], nullptr);
  EXPECT_EQ(settings_file()["nickname"], "VexoPlayer");
}

// The page saves its own copy of the settings whole: every save the back end makes on its own is
// announced, so the page can take the back end's fields before it saves again; its own save and
// the reads are not.
TEST_F(CoreCommandsTest, SavesOfTheBackEndAreAnnouncedToThePage) {
  // Counts only "settings-changed" events with a null payload, so other events the app records do
  // not shift the totals.
  const auto announced = [&] {
    std::size_t n = 0;
    for (const auto& e : app_.events()) n += e.name == "settings-changed" && e.payload.is_null();
    return n;
  };
  struct Step {
    const char* command;
    json args;
    std::size_t announcements;  // after this step, counted from the start
  };
  // The counts are cumulative. The page's own update_settings and the reads announce nothing;
  // logout and create_build (which activates the new build) each announce one save.
  const Step steps[] = {
      {"get_settings", json::object(), 0},
      {"update_settings", {{"settings", {{"ramMb", 8192}}}}, 0},
      {"get_builds", json::object(), 0},
      {"logout_vexorellium", json::object(), 1},
      {"create_build", {{"name", "x"}, {"edition", "26.3"}}, 2},
      {"delete_build", {{"buildId", "custom-none"}}, 2},  // not the active build: no settings save
      {"delete_build", {{"buildId", "default-1214"}}, 2},  // refused
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    (void)call(step.command, step.args);
    EXPECT_EQ(announced(), step.announcements);
  }
  // Deleting the build that is active right now resets the active choice, and that save is
  // announced as well.
  const std::string active = ok("get_settings")["activeBuildId"];
  ok("delete_build", {{"buildId", active}});
  EXPECT_EQ(announced(), 3u) << "deleting the active build saves the settings";
  // The ramMb saved by the page's earlier update must survive the later saves the back end makes
  // itself.
  EXPECT_EQ(ok("get_settings")["ramMb"], 8192) << "the page's own save stayed under the back end's";
}

#ifndef _WIN32  // the stand-in file manager is a shell script writing to a FIFO: Linux only
// Null or empty ids, and ids of default builds, map to the game folder; custom ids map to
// builds/<id>. modsOnly adds "mods" only when it is true, so null counts as false, and an id that
// climbs out with ".." falls back to the game folder.
TEST_F(CoreCommandsTest, OpenFolderChoosesCreatesAndOpensTheFolder) {
  fakes::RecordingFileManager manager;
  const fs::path game = data();
  struct Case {
    json args;
    fs::path folder;
  } cases[] = {
      {json::object(), game},
      {{{"buildId", nullptr}, {"modsOnly", true}}, game},
      {{{"buildId", "default-12111"}, {"modsOnly", false}}, game},
      {{{"buildId", "default-12111"}, {"modsOnly", true}}, game / "mods"},
      {{{"buildId", "default-12111"}}, game},
      {{{"buildId", ""}, {"modsOnly", true}}, game / "mods"},
      {{{"buildId", "custom-5"}, {"modsOnly", nullptr}}, game / "builds" / "custom-5"},
      {{{"buildId", "custom-5"}, {"modsOnly", true}}, game / "builds" / "custom-5" / "mods"},
      {{{"buildId", "../../etc"}, {"modsOnly", false}}, game},
  };
  // For each case the answer is null, the file manager receives exactly the folder path on one
  // line, and that folder exists afterwards.
  for (const auto& c : cases) {
    auto answer = call("open_folder", c.args);
    ASSERT_TRUE(answer) << c.args.dump() << ": " << answer.error();
    EXPECT_EQ(*answer, nullptr);
    EXPECT_EQ(manager.arguments(), c.folder.string() + "\n") << c.args.dump();
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
  }
}
#endif

// The program is reset before the assertions, so a failing check cannot leave the bad path set for
// later tests.
TEST_F(CoreCommandsTest, OpenFolderAnswersAFailureToStartTheFileManager) {
  platform::set_file_manager_program("/nonexistent/file-manager");
  auto answer = call("open_folder", {{"buildId", nullptr}});
  platform::set_file_manager_program({});
  ASSERT_FALSE(answer);
#ifdef _WIN32
  // The system's own words: a program named by its path, in a folder that is not there.
  EXPECT_TRUE(answer.error().ends_with("(os error 3)")) << answer.error();
#else
  // The error is the system's text for the failed start, with the error number appended.
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
#endif
  // A modsOnly that is not a boolean or null is rejected.
  EXPECT_FALSE(call("open_folder", {{"modsOnly", "yes"}}));
}

// The defaults are saved to builds.json exactly as answered; the vanilla default carries createdAt
// 0.
TEST_F(CoreCommandsTest, GetBuildsWritesAndAnswersTheDefaults) {
  const json builds = ok("get_builds");
  EXPECT_EQ(ids(builds), kDefaultIds);
  EXPECT_EQ(dump_compact(builds[3]),
            R"({"id":"default-vanilla","name":"Vexorellium Vanilla","edition":"vanilla","isDefault":true,"createdAt":0})");
  EXPECT_EQ(json::parse(*read(data() / "builds.json")), builds);
}

// The game folder from the settings is used after trimming its spaces. Saved entries come first
// with the defaults appended, and nothing is written under the data folder.
TEST_F(CoreCommandsTest, GetBuildsUsesTheGameFolderOfTheSettings) {
  fakes::TempDir game;
  ok("update_settings", {{"settings", {{"gameDir", " " + game.path().string() + " "}}}});
  write(game / "builds.json", R"([{"id":"custom-9","name":"Nine","edition":"26.3","createdAt":9}])");
  EXPECT_EQ(ids(ok("get_builds")), (std::vector<std::string>{"custom-9", "default-12111", "default-1214",
                                                              "default-263", "default-vanilla"}));
  EXPECT_FALSE(fs::exists(data() / "builds.json"));
}

// The id is "custom-" followed by createdAt; the name is trimmed; four content folders are made;
// the build is appended after the defaults and becomes the active one.
TEST_F(CoreCommandsTest, CreateBuildMakesTheFoldersSavesAndActivates) {
  const json build = ok("create_build", {{"name", "  Моя сборка  "}, {"edition", "26.3"}});
  const std::string id = build["id"];
  ASSERT_TRUE(id.starts_with("custom-"));
  EXPECT_EQ(id, "custom-" + std::to_string(build["createdAt"].get<std::uint64_t>()));
  EXPECT_EQ(build["name"], "Моя сборка");
  EXPECT_EQ(build["edition"], "26.3");
  EXPECT_EQ(build["isDefault"], false);
  for (const char* sub : {"mods", "config", "resourcepacks", "shaderpacks"})
    EXPECT_TRUE(fs::is_directory(data() / "builds" / id / sub)) << sub;

  const json builds = ok("get_builds");
  EXPECT_EQ(ids(builds), (std::vector<std::string>{"default-12111", "default-1214", "default-263",
                                                    "default-vanilla", id}));
  EXPECT_EQ(builds[4], build);
  EXPECT_EQ(ok("get_settings")["activeBuildId"], id);
}

// A blank name becomes a fixed prefix plus the edition as typed. "Vanilla" with a capital and
// "1.20" are not accepted editions and become "1.21.11", while the lowercase "vanilla" and
// "1.21.4" pass unchanged.
TEST_F(CoreCommandsTest, CreateBuildNamesAndEditions) {
  struct Case {
    const char* name;
    const char* edition;
    const char* expected_name;
    const char* expected_edition;
  } cases[] = {
      {"   ", "26.3", "Сборка 26.3", "26.3"},
      {"", "Vanilla", "Сборка Vanilla", "1.21.11"},
      {"X", "vanilla", "X", "vanilla"},
      {"X", "1.21.4", "X", "1.21.4"},
      {"X", "1.20", "X", "1.21.11"},
  };
  for (const auto& c : cases) {
    const json build = ok("create_build", {{"name", c.name}, {"edition", c.edition}});
    EXPECT_EQ(build["name"], c.expected_name) << c.name << "/" << c.edition;
    EXPECT_EQ(build["edition"], c.expected_edition) << c.name << "/" << c.edition;
  }
  // A missing edition is an error.
  EXPECT_FALSE(call("create_build", {{"name", "x"}}));
}

// Four builds created back to back still get four ids, so the list holds 4 defaults plus 4 custom
// builds, 8 in all.
TEST_F(CoreCommandsTest, BuildsCreatedInOneSecondGetDistinctIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) seen.insert(ok("create_build", {{"name", "b"}, {"edition", "26.3"}})["id"]);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(ok("get_builds").size(), 8u);
}

TEST_F(CoreCommandsTest, CreateBuildAnswersAFailedSave) {
  // A folder at the path of builds.json makes the save fail.
  fs::create_directories(data() / "builds.json");  // a folder where the file should be
  auto answer = call("create_build", {{"name", "x"}, {"edition", "26.3"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), fakes::system_text("Is a directory (os error 21)", 5));
  // A failed save must not switch the active build.
  EXPECT_EQ(ok("get_settings")["activeBuildId"], "default-12111");
}

// Both ids get the same refusal message, and builds.json stays byte for byte as it was.
TEST_F(CoreCommandsTest, DeleteBuildRefusesDefaultBuilds) {
  ok("get_builds");
  const auto before = read(data() / "builds.json");
  for (const char* id : {"default-vanilla", "default-12111"}) {
    auto answer = call("delete_build", {{"buildId", id}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Базовую сборку нельзя удалить");
  }
  EXPECT_EQ(read(data() / "builds.json"), before);
}

// Deletion removes the build's folder together with its contents, resets the active choice to the
// first default, and saves the same list it answers.
TEST_F(CoreCommandsTest, DeleteBuildRemovesEntryFolderAndActiveChoice) {
  const std::string id = ok("create_build", {{"name", "x"}, {"edition", "26.3"}})["id"];
  write(data() / "builds" / id / "mods" / "a.jar", "jar");
  const json remaining = ok("delete_build", {{"buildId", id}});
  EXPECT_EQ(ids(remaining), kDefaultIds);
  EXPECT_FALSE(fs::exists(data() / "builds" / id));
  EXPECT_EQ(ok("get_settings")["activeBuildId"], "default-12111");
  EXPECT_EQ(json::parse(*read(data() / "builds.json")), remaining);
}

// An id that is not in the list still succeeds: the list is saved with the defaults added, and a
// folder under builds with that name is removed.
TEST_F(CoreCommandsTest, DeleteBuildOfAnUnknownIdSavesTheListAndRemovesItsFolder) {
  write(data() / "builds.json", R"([{"id":"custom-1","name":"A","edition":"26.3"}])");
  write(data() / "builds" / "stray" / "x.txt", "x");
  const json remaining = ok("delete_build", {{"buildId", "stray"}});
  EXPECT_EQ(ids(remaining), (std::vector<std::string>{"custom-1", "default-12111", "default-1214", "default-263",
                                                       "default-vanilla"}));
  EXPECT_EQ(json::parse(*read(data() / "builds.json")), remaining);
  EXPECT_FALSE(fs::exists(data() / "builds" / "stray"));
}

// Each odd id answers success while the game folder's own files and the settings file stay in
// place; afterwards the active build reads as the first default.
TEST_F(CoreCommandsTest, DeleteBuildNeverRemovesTheGameFolder) {
  ok("update_settings", {{"settings", {{"activeBuildId", ".."}}}});
  write(data() / "mods" / "keep.jar", "jar");
  for (const char* id : {"..", ".", "", "a/b", "C:"}) EXPECT_TRUE(call("delete_build", {{"buildId", id}})) << id;
  EXPECT_TRUE(fs::exists(data() / "mods" / "keep.jar"));
  EXPECT_TRUE(fs::exists(data() / "launcher_settings.json"));
  EXPECT_EQ(ok("get_settings")["activeBuildId"], "default-12111");
}

// An id that is just a NUL byte, or "custom-1" followed by NUL (9 bytes), must not be cut at the
// NUL into the builds folder or builds/custom-1.
TEST_F(CoreCommandsTest, DeleteBuildWithANulByteRemovesNoOtherFolder) {
  write(data() / "builds" / "custom-1" / "mods" / "a.jar", "jar");
  for (const std::string& id : {std::string("\0", 1), std::string("custom-1\0", 9)})
    EXPECT_TRUE(call("delete_build", {{"buildId", id}}));
  EXPECT_TRUE(fs::exists(data() / "builds" / "custom-1" / "mods" / "a.jar"));
}

// A saved entry with a default's id but isDefault false takes that default's place (4 entries,
// with "Mine" first) and can be deleted.
TEST_F(CoreCommandsTest, AnEntryWithADefaultIdButNotMarkedDefaultCanBeDeleted) {
  write(data() / "builds.json", R"([{"id":"default-1214","name":"Mine","edition":"1.21.4","isDefault":false}])");
  const json builds = ok("get_builds");
  EXPECT_EQ(builds.size(), 4u);
  EXPECT_EQ(builds[0]["name"], "Mine");
  const json remaining = ok("delete_build", {{"buildId", "default-1214"}});
  EXPECT_EQ(ids(remaining), (std::vector<std::string>{"default-12111", "default-263", "default-vanilla"}));
  // The default comes back at the next load.
  EXPECT_EQ(ids(ok("get_builds")), (std::vector<std::string>{"default-12111", "default-263", "default-vanilla",
                                                              "default-1214"}));
}

}  // namespace
}  // namespace vexo::commands
