/*
 * Runs the account commands against a fake account service with three servers, a temporary data
 * home, an endpoints override and an app that records the events sent to the page. Each test first
 * sets up the stored login and token through the settings, then points the service bases at the
 * fake servers or at closed ports. It then calls one command and checks its JSON answer, the
 * stored settings and files, and the requests each server logged. A save counts as announced when
 * a "settings-changed" event with a null payload is recorded, and a command proves it stayed local
 * when the summed request count of all three servers is zero.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/commands.hpp"
#include "core/client_files.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_account_service.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::accounts {
namespace {

using fakes::Reply;

class AccountCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // By default every command reaches the fake service; the tests that need failures replace
    // these bases afterwards.
    endpoints.edit([&](core::Endpoints& t) { t.accountServiceBases = service.bases(); });
  }
  // Reads the settings back, replaces only the login and token, and saves; nullopt clears a field.
  // The ASSERT fails the test but returns only from this helper.
  void store_token(std::optional<std::string> token, std::optional<std::string> login = "alice") {
    core::LauncherSettings settings = core::load_settings();
    settings.globalsLogin = std::move(login);
    settings.globalsToken = std::move(token);
    ASSERT_TRUE(core::save_settings(settings));
  }
  // Every base refuses to answer at all.
  void all_bases_unreachable() {
    // Three closed ports, so every base fails to connect; the tests expect the error to name the
    // last base tried.
    endpoints.edit([&](core::Endpoints& t) { t.accountServiceBases = {closed[0].base(), closed[1].base(), closed[2].base()}; });
  }
  // Settings whose game folder cannot be created, so every save fails.
  void make_saves_fail() {
    std::filesystem::create_directories(home.data_dir());
    // A plain file sits where the game folder's parent must be, so creating the game folder fails.
    // The settings written below also hold a token, so the command gets past the token check
    // before saving.
    std::ofstream(home.home() / "blocker") << "file";
    std::ofstream(core::settings_path())
        << dump_pretty(json{{"gameDir", (home.home() / "blocker" / "game").string()}, {"globalsToken", "tok"}});
  }
  std::filesystem::path game() { return core::game_dir(core::load_settings().gameDir); }
  // How often the page was told that the back end saved the settings.
  std::size_t announced() const {
    std::size_t n = 0;
    // Events with any other payload are not counted.
    for (const auto& e : app.events()) n += e.name == "settings-changed" && e.payload.is_null();
    return n;
  }
  std::size_t requests() {
    return service.server(0).total_requests() + service.server(1).total_requests() + service.server(2).total_requests();
  }

  fakes::TempDataHome home;
  fakes::FakeAccountService service;
  fakes::ClosedPort closed[3];
  fakes::EndpointsOverride endpoints;
  fakes::RecordingApp app;
};

TEST_F(AccountCommandsTest, SignInStoresTheAccountAndAnswersTheServiceUnchanged) {
  // The password keeps its inner and trailing spaces, and the logged body shows them sent
  // unchanged.
  service.serve_account("alice", "pa ss ", "tok-1");
  auto answer = login_vexorellium(app, "alice", "pa ss ");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(dump_compact(*answer), R"({"login":"alice","ok":true,"token":"tok-1"})");
  auto settings = core::load_settings();
  EXPECT_EQ(settings.globalsLogin, "alice");
  EXPECT_EQ(settings.globalsToken, "tok-1");
  auto log = service.server(0).requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method + " " + log[0].path, "POST /api/login");
  EXPECT_EQ(log[0].body, R"({"login":"alice","password":"pa ss "})");
  // Signing in sends no bearer header, even when a token is already stored.
  EXPECT_EQ(log[0].headers.count("Authorization"), 0u);
  // The client's account file follows the settings.
  EXPECT_EQ(fakes::read_file(core::account_file_path(game())), R"({"login":"alice","token":"tok-1"})");
  EXPECT_EQ(announced(), 1u);
}

// The sign-in waits on the service with no lock held; its save then reads the file again and
// changes only the two account fields, so a save the page made meanwhile stays.
TEST_F(AccountCommandsTest, SignInKeepsWhatWasSavedWhileItWaited) {
  // The handler stands in for the page: it saves other fields while the sign-in is still waiting
  // for the reply.
  service.server(0).on("POST", "/api/login", [](const fakes::RecordedRequest&) {
    core::LauncherSettings page = core::load_settings();
    page.ramMb = 8192;
    page.activeBuildId = "custom-7";
    EXPECT_TRUE(core::save_settings(page));
    return Reply::json(R"({"login":"alice","ok":true,"token":"tok-1"})");
  });
  auto answer = login_vexorellium(app, "alice", "pw");
  ASSERT_TRUE(answer) << answer.error();
  auto stored = core::load_settings();
  EXPECT_EQ(stored.ramMb, 8192u);
  EXPECT_EQ(stored.activeBuildId, "custom-7");
  EXPECT_EQ(stored.globalsToken, "tok-1");
}

TEST_F(AccountCommandsTest, SignInAnswerTable) {
  struct Row {
    const char* name;
    Reply reply;
    std::optional<std::string> login;  // stored afterwards
    std::optional<std::string> token;
  };
  // Only a boolean true "ok" stores anything. A missing login keeps the typed one, and a missing
  // or non-text token clears the stored one. A refusal is still a successful answer that is passed
  // through.
  const std::vector<Row> rows = {
      {"no login keeps the typed one, no token clears it", Reply::json(R"({"ok":true})"), "typed", std::nullopt},
      {"the service's login and token", Reply::json(R"({"ok":true,"login":"Typed","token":"t2"})"), "Typed", "t2"},
      {"token not a text", Reply::json(R"({"ok":true,"login":5,"token":7})"), "typed", std::nullopt},
      {"ok as text stores nothing", Reply::json(R"({"ok":"true","token":"t3"})"), "old", "old-token"},
      {"ok as number stores nothing", Reply::json(R"({"ok":1,"token":"t3"})"), "old", "old-token"},
      {"refusal stores nothing", Reply::json(R"({"ok":false,"error":"Неверный пароль"})", 401), "old", "old-token"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from the same stored pair, so one row's result cannot leak into the next.
    store_token("old-token", "old");
    service.server(0).on("POST", "/api/login", row.reply);
    auto answer = login_vexorellium(app, "typed", "pw");
    ASSERT_TRUE(answer) << answer.error();
    // The answer is the service's body byte for byte, refusals included.
    EXPECT_EQ(dump_compact(*answer), row.reply.body);
    auto settings = core::load_settings();
    EXPECT_EQ(settings.globalsLogin, row.login);
    EXPECT_EQ(settings.globalsToken, row.token);
  }
}

TEST_F(AccountCommandsTest, SignInFailureStoresNothing) {
  store_token("old-token", "old");
  all_bases_unreachable();
  auto answer = login_vexorellium(app, "typed", "pw");
  ASSERT_FALSE(answer);
  // All three bases were tried in order, and the last failure is the one reported.
  EXPECT_TRUE(answer.error().starts_with("error sending request for url (" + closed[2].base())) << answer.error();
  EXPECT_EQ(core::load_settings().globalsToken, "old-token");
  EXPECT_EQ(announced(), 0u);
}

TEST_F(AccountCommandsTest, PasswordNeverCrossesPlainHttp) {
  // Had the TEST-NET base been tried, its send failure would be the error.
  endpoints.edit([&](core::Endpoints& t) { t.accountServiceBases = {closed[0].base(), closed[1].base(), "http://192.0.2.1:5555"}; });
  auto answer = login_vexorellium(app, "alice", "pw");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("error sending request for url (" + closed[1].base() + "/api/login)"))
      << answer.error();

  service.serve_account("alice", "pw", "tok");
  // With the fake service second in the list, the sign-in succeeds before the plain-HTTP base is
  // reached.
  endpoints.edit([&](core::Endpoints& t) { t.accountServiceBases = {closed[0].base(), service.bases()[0], "http://192.0.2.1:5555"}; });
  auto signed_in = login_vexorellium(app, "alice", "pw");
  ASSERT_TRUE(signed_in) << signed_in.error();
  EXPECT_EQ((*signed_in)["token"], "tok");
}

TEST_F(AccountCommandsTest, ReadsWithoutATokenAnswerLocally) {
  // For reads, a missing token and an empty token both count as signed out.
  for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(token ? "empty token" : "no token");
    store_token(token);
    auto profile = fetch_profile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(dump_compact(*profile), R"({"error":"not_logged_in","ok":false})");
    auto friends = fetch_friends();
    ASSERT_TRUE(friends);
    EXPECT_EQ(dump_compact(*friends), R"({"friends":[],"ok":true,"requests":[]})");
  }
  // Neither read sent anything in either case.
  EXPECT_EQ(requests(), 0u);
}

TEST_F(AccountCommandsTest, ReadsWithATokenPassTheServiceAnswerThrough) {
  service.serve_account("alice", "pw", "tok");
  service.friends_answer = json{{"ok", true},
                                {"friends", json::array({{{"login", "bob"}, {"nick", "Bob"}, {"online", true}, {"server", "hub"}}})},
                                {"requests", json::array({"carol"})},
                                {"extra", 1}};
  store_token("tok");
  auto profile = fetch_profile();
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(dump_compact(*profile), R"({"login":"alice","ok":true,"online":true})");
  auto friends = fetch_friends();
  ASSERT_TRUE(friends) << friends.error();
  // The friends answer comes back whole, including the key the command does not use.
  EXPECT_EQ(*friends, service.friends_answer);

  // A refused token is answered as a result and stays stored.
  store_token("stale");
  auto refused = fetch_profile();
  ASSERT_TRUE(refused);
  // A refusal comes back as a value and not as an error.
  EXPECT_EQ(dump_compact(*refused), R"({"error":"unauthorized","ok":false})");
  EXPECT_EQ(core::load_settings().globalsToken, "stale");

  // Unlike the wardrobe read, these reads fail outright when no base answers.
  all_bases_unreachable();
  EXPECT_FALSE(fetch_profile());
  EXPECT_FALSE(fetch_friends());
}

TEST_F(AccountCommandsTest, AvatarAndFriendActionTokenRules) {
  store_token(std::nullopt);
  // Without a token the refusal comes before the action is checked, so even the unknown "Accept"
  // gets the same not-authorized text.
  EXPECT_EQ(upload_avatar("data:image/jpeg;base64,AA"), Result<json>(fail("Не авторизован")));
  EXPECT_EQ(friend_action("Accept", "bob"), Result<json>(fail("Не авторизован")));
  EXPECT_EQ(friend_action("accept", "bob"), Result<json>(fail("Не авторизован")));
  EXPECT_EQ(requests(), 0u);

  // An empty token counts here: the request goes out without "Authorization".
  store_token("");
  service.server(0).on("POST", "/api/profile/avatar", Reply::json(R"({"error":"unauthorized","ok":false})", 401));
  auto avatar = upload_avatar("data:x");
  ASSERT_TRUE(avatar) << avatar.error();
  EXPECT_EQ(dump_compact(*avatar), R"({"error":"unauthorized","ok":false})");
  auto log = service.server(0).requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].headers.count("Authorization"), 0u);
  EXPECT_EQ(log[0].body, R"({"data":"data:x"})");

  service.serve_account("alice", "pw", "tok");
  store_token("tok");
  auto uploaded = upload_avatar("data:image/jpeg;base64,/9j/");
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_EQ(service.last_avatar(), "data:image/jpeg;base64,/9j/");

  // Actions match exactly: a capital letter or a trailing space is rejected.
  EXPECT_EQ(friend_action("Accept", "bob"), Result<json>(fail("Unknown action")));
  EXPECT_EQ(friend_action("accept ", "bob"), Result<json>(fail("Unknown action")));
  service.server(0).clear_requests();
  for (const char* action : {"request", "accept", "reject", "remove"}) {
    SCOPED_TRACE(action);
    // The name keeps its spaces in the request body, as the check on the second logged body shows.
    auto answer = friend_action(action, " bob ");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(dump_compact(*answer), R"({"ok":true})");
  }
  log = service.server(0).requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].path, "/api/friends/request");
  EXPECT_EQ(log[3].path, "/api/friends/remove");
  EXPECT_EQ(log[1].body, R"({"name":" bob "})");
  EXPECT_EQ(log[2].header("Authorization"), "Bearer tok");
}

TEST_F(AccountCommandsTest, IncognitoIsStoredWhateverTheService) {
  store_token(std::nullopt);
  // Without a token the flag is saved and answered locally.
  auto local = set_incognito_remote(app, true);
  ASSERT_TRUE(local);
  EXPECT_EQ(dump_compact(*local), R"({"incognito":true,"ok":true})");
  EXPECT_TRUE(core::load_settings().incognito);
  EXPECT_EQ(requests(), 0u);

  service.serve_account("alice", "pw", "tok");
  store_token("tok");
  auto remote = set_incognito_remote(app, false);
  ASSERT_TRUE(remote) << remote.error();
  EXPECT_EQ(dump_compact(*remote), R"({"incognito":false,"ok":true})");
  EXPECT_FALSE(core::load_settings().incognito);
  auto log = service.server(0).requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].body, R"({"enabled":false})");

  all_bases_unreachable();
  // The request fails, yet the flag was saved first: this is the third save, after the two above.
  EXPECT_FALSE(set_incognito_remote(app, true));
  EXPECT_TRUE(core::load_settings().incognito);
  EXPECT_EQ(announced(), 3u) << "every save is announced, also one whose request then failed";
}

TEST_F(AccountCommandsTest, IncognitoSaveFailureSendsNothing) {
  // The save fails before any request, and its error text comes from the folder creation.
  make_saves_fail();
  auto answer = set_incognito_remote(app, true);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("create_dir_all: ")) << answer.error();
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(announced(), 0u);
}

TEST_F(AccountCommandsTest, FetchWardrobeTable) {
  store_token(std::nullopt);
  // The offline answer and every fallback below are built from this local selection.
  core::WardrobeState local{.wings = 2, .bodywear = -1, .hat = 5, .cape = -1, .watch = "w1", .pet = ""};
  core::write_cosmetics_selection(game(), "default-12111", local);
  const std::string local_json = R"({"bodywear":-1,"cape":-1,"hat":5,"pet":"","watch":"w1","wings":2})";

  auto offline = fetch_wardrobe();
  ASSERT_TRUE(offline);
  EXPECT_EQ(dump_compact(*offline), R"({"ok":true,"wardrobe":)" + local_json + "}");
  EXPECT_EQ(requests(), 0u);

  store_token("tok");
  struct Row {
    const char* name;
    Reply reply;
    std::string wardrobe;
  };
  // Only a wardrobe object under a boolean true "ok" replaces the local one. A null wardrobe, text
  // "ok", a refusal or a top-level list all fall back to the local selection.
  const std::vector<Row> rows = {
      {"the service's object unchanged", Reply::json(R"({"ok":true,"wardrobe":{"hat":3,"x":"y"}})"), R"({"hat":3,"x":"y"})"},
      {"wardrobe null", Reply::json(R"({"ok":true,"wardrobe":null})"), local_json},
      {"ok as text", Reply::json(R"({"ok":"true","wardrobe":{"hat":3}})"), local_json},
      {"refusal", Reply::json(R"({"ok":false,"error":"x"})", 403), local_json},
      {"a list", Reply::json(R"([{"hat":3}])"), local_json},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    service.server(0).on("GET", "/api/wardrobe", row.reply);
    auto answer = fetch_wardrobe();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(dump_compact(*answer), R"({"ok":true,"wardrobe":)" + row.wardrobe + "}");
  }
  EXPECT_EQ(service.server(0).requests().back().header("Authorization"), "Bearer tok");
  // The service's wardrobe is never copied into the local files.
  EXPECT_EQ(core::read_cosmetics_selection(game()), local);

  all_bases_unreachable();
  auto unreachable = fetch_wardrobe();
  ASSERT_TRUE(unreachable);
  // Unreachable bases also fall back to the local selection instead of failing.
  EXPECT_EQ(dump_compact(*unreachable), R"({"ok":true,"wardrobe":)" + local_json + "}");
}

TEST_F(AccountCommandsTest, SaveWardrobeWritesLocallyAndSends) {
  core::LauncherSettings settings = core::load_settings();
  settings.activeBuildId = "my-build";
  settings.globalsToken = "tok";
  settings.globalsLogin = "alice";
  ASSERT_TRUE(core::save_settings(settings));
  service.serve_account("alice", "pw", "tok");

  // The unknown key is dropped and missing keys take their defaults. The answer and the sent
  // record keep " cat " with its spaces.
  json argument = {{"wings", 1}, {"pet", " cat "}, {"unknown", true}};
  auto answer = save_wardrobe(argument);
  ASSERT_TRUE(answer) << answer.error();
  const std::string sorted = R"({"bodywear":-1,"cape":-1,"hat":-1,"pet":" cat ","watch":"","wings":1})";
  EXPECT_EQ(dump_compact(*answer), R"({"ok":true,"wardrobe":)" + sorted + "}");
  EXPECT_EQ(dump_compact(service.stored_wardrobe()), sorted);
  // The local files hold the trimmed pet name, and the other fields are left at their defaults.
  core::WardrobeState expected{.wings = 1, .pet = "cat"};
  EXPECT_EQ(core::read_cosmetics_selection(game()), expected);
  // The selection is written both to the game folder and to the active build's folder.
  EXPECT_EQ(core::read_cosmetics_selection(core::build_dir(game(), "my-build")), expected);

  all_bases_unreachable();
  // With no base reachable the save still succeeds and writes the local file.
  auto offline = save_wardrobe(json{{"hat", 4}});
  ASSERT_TRUE(offline);
  EXPECT_EQ((*offline)["wardrobe"]["hat"], 4);
  EXPECT_EQ(core::read_cosmetics_selection(game()).hat, 4);
}

TEST_F(AccountCommandsTest, SaveWardrobeWithoutTokenSendsNothingAndRejectsBadRecords) {
  store_token("");
  auto answer = save_wardrobe(json{{"cape", 7}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(core::read_cosmetics_selection(game()).cape, 7);
  EXPECT_EQ(requests(), 0u);

  // A fractional value rejects the whole record, and the file keeps the earlier cape.
  auto rejected = save_wardrobe(json{{"wings", 1.5}});
  ASSERT_FALSE(rejected);
  EXPECT_EQ(core::read_cosmetics_selection(game()).cape, 7);
}

}  // namespace
}  // namespace vexo::accounts
