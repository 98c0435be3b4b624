/*
 * Tests how resolve_launch_account handles a Microsoft account. With a refresh token, it refreshes
 * through a fake Microsoft chain, returns the new account and writes it back to the stored
 * settings. Failures fall back to the stored values, and missing fields are refused with a
 * message. The fixture points every Microsoft endpoint at one fake server, starts from a stale
 * account in settings_, and records progress and settings-changed events in a RecordingApp. store
 * writes the settings file that the launch is expected to merge into.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/folders.hpp"
#include "core/settings.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"
#include "launch/launch_account.hpp"

namespace vexo::launch {
namespace {

namespace fs = std::filesystem;
using fakes::Reply;

class MicrosoftAccountTest : public ::testing::Test {
 protected:
  MicrosoftAccountTest() {
    // All four services share the fake chain's base, so one server sees the whole refresh and
    // keeps its request counts.
    endpoints_.edit([&](core::Endpoints& t) {
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = chain_.base();
    });
    // The game folder lies inside the temporary data folder, so a save can create it.
    settings_.gameDir = home_.data_dir().string();
    settings_.accountType = "microsoft";
    settings_.msUsername = "OldName";
    settings_.msUuid = "old-uuid";
    settings_.msAccessToken = "old-mc-token";
    settings_.msRefreshToken = "ms-refresh-1";
  }
  // The percent values of launch-progress events, in the order they were emitted.
  std::vector<std::uint8_t> percents() const {
    std::vector<std::uint8_t> out;
    for (const auto& e : app_.events())
      if (e.name == "launch-progress") out.push_back(e.payload["percent"].get<std::uint8_t>());
    return out;
  }
  std::size_t token_requests() { return chain_.server().count("/oauth20_token.srf"); }
  // The settings file as the launch found it; written as text, so a game folder that cannot be
  // made does not stop it.
  void store(const core::LauncherSettings& s) {
    fs::create_directories(home_.data_dir());
    std::ofstream(core::settings_path(), std::ios::binary) << core::settings_file_text(s).value();
  }
  std::size_t announced() const {
    std::size_t n = 0;
    // Counts settings-changed events with a null payload, the announcement a successful save is
    // expected to make.
    for (const auto& e : app_.events()) n += e.name == "settings-changed" && e.payload.is_null();
    return n;
  }
  // The token answer of a refresh, given after `meanwhile` ran (as a save the page made while the
  // launch waited on Microsoft).
  void refresh_answer_after(std::function<void()> meanwhile) {
    // The handler replaces the token route's reply and runs meanwhile inside the request, that is,
    // while resolve_launch_account waits for the answer; the refresh token it returns is
    // ms-refresh-2.
    chain_.server().on("POST", "/oauth20_token.srf", [meanwhile](const fakes::RecordedRequest&) {
      meanwhile();
      return Reply::json(R"({"access_token":"ms-access-2","refresh_token":"ms-refresh-2"})");
    });
  }

  fakes::TempDataHome home_;
  fakes::FakeMsChain chain_;
  fakes::EndpointsOverride endpoints_;
  fakes::RecordingApp app_;
  core::LauncherSettings settings_;
};

TEST_F(MicrosoftAccountTest, RefreshReplacesAndSavesTheAccount) {
  store(settings_);
  auto account = resolve_launch_account(settings_, app_);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->username, "Steve");
  EXPECT_EQ(account->uuid, "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(account->access_token, "mc-access-1");
  EXPECT_EQ(account->user_type, "msa");
  // The refresh emits exactly one progress event, at 10 percent.
  EXPECT_EQ(percents(), std::vector<std::uint8_t>{10});
  EXPECT_EQ(app_.events().front().payload["step"], "Проверка лицензии Microsoft...");

  // One form-encoded POST with the fields in their fixed order.
  auto requests = chain_.server().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/oauth20_token.srf");
  EXPECT_EQ(requests.front().header("Content-Type"), "application/x-www-form-urlencoded");
  // The redirect URI and scope are percent-encoded, so ':' becomes %3A and '/' becomes %2F.
  EXPECT_EQ(requests.front().body,
            "client_id=00000000402b5328&refresh_token=ms-refresh-1&grant_type=refresh_token"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
  EXPECT_EQ(requests.front().header("User-Agent"), "") << "the refresh client sends no user agent";

  core::LauncherSettings saved = core::load_settings();
  EXPECT_EQ(saved.msUsername, "Steve");
  EXPECT_EQ(saved.msUuid, "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(saved.msAccessToken, "mc-access-1");
  EXPECT_EQ(saved.msRefreshToken, "ms-refresh-2");
  EXPECT_EQ(saved.accountType, "microsoft");
  // One successful save gives one announcement.
  EXPECT_EQ(announced(), 1u);
}

// The page saves its whole copy while the launch waits on Microsoft; the refresh's save then
// changes only the four account fields of the stored file.
TEST_F(MicrosoftAccountTest, ASettingSavedDuringTheRefreshSurvivesIt) {
  store(settings_);
  // The page's copy is taken when the lambda is made, before the refresh, so it still holds the
  // old account.
  refresh_answer_after([page = settings_]() mutable {
    page.ramMb = 8192;
    page.activeBuildId = "custom-7";
    EXPECT_TRUE(core::save_settings(page));
  });
  auto account = resolve_launch_account(settings_, app_);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->access_token, "mc-access-1");

  core::LauncherSettings stored = core::load_settings();
  EXPECT_EQ(stored.ramMb, 8192u);
  EXPECT_EQ(stored.activeBuildId, "custom-7");
  EXPECT_EQ(stored.msUsername, "Steve");
  EXPECT_EQ(stored.msAccessToken, "mc-access-1");
  EXPECT_EQ(stored.msRefreshToken, "ms-refresh-2");
  EXPECT_EQ(announced(), 1u);
  // The launch itself goes on with what it loaded, and the new account.
  EXPECT_EQ(settings_.ramMb, 4096u);
  EXPECT_EQ(settings_.msRefreshToken, "ms-refresh-2");
}

// Another account stored while the refresh ran is newer than the refreshed one and stays.
TEST_F(MicrosoftAccountTest, AnAccountStoredDuringTheRefreshIsKept) {
  store(settings_);
  refresh_answer_after([signed_in = settings_]() mutable {
    signed_in.msUsername = "Alex";
    signed_in.msAccessToken = "alex-mc";
    signed_in.msRefreshToken = "alex-refresh";
    EXPECT_TRUE(core::save_settings(signed_in));
  });
  auto account = resolve_launch_account(settings_, app_);
  ASSERT_TRUE(account) << account.error();
  // The launch uses the refreshed Steve account even though the file keeps Alex; since nothing is
  // saved, nothing is announced.
  EXPECT_EQ(account->username, "Steve");
  core::LauncherSettings stored = core::load_settings();
  EXPECT_EQ(stored.msUsername, "Alex");
  EXPECT_EQ(stored.msAccessToken, "alex-mc");
  EXPECT_EQ(stored.msRefreshToken, "alex-refresh");
  EXPECT_EQ(announced(), 0u);
}

TEST_F(MicrosoftAccountTest, AnswerWithoutRefreshTokenKeepsTheStoredOne) {
  store(settings_);
  // The reply is a 400 that still carries an access token. The test expects the launch to use that
  // token and to keep the stored refresh token, since none came back.
  chain_.server().on("POST", "/oauth20_token.srf", Reply::json(R"({"access_token":"ms-access-1"})", 400));
  auto account = resolve_launch_account(settings_, app_);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->access_token, "mc-access-1");
  EXPECT_EQ(core::load_settings().msRefreshToken, "ms-refresh-1");
}

TEST_F(MicrosoftAccountTest, FailedRefreshLaunchesWithTheStoredValues) {
  struct Case {
    const char* what;
    std::function<void()> break_it;
  } cases[] = {
      {"token refused", [&] { chain_.server().on("POST", "/oauth20_token.srf", Reply::json(R"({"error":"invalid_grant"})", 400)); }},
      {"token not JSON", [&] { chain_.server().on("POST", "/oauth20_token.srf", Reply::bytes("<html>")); }},
      {"access_token a number", [&] { chain_.server().on("POST", "/oauth20_token.srf", Reply::json(R"({"access_token":5})")); }},
      {"no Minecraft profile", [&] { chain_.server().on("GET", "/minecraft/profile", Reply::json(R"({"error":"NOT_FOUND"})", 404)); }},
      {"service unreachable", [&] { endpoints_.edit([](core::Endpoints& t) { t.microsoftLogin = "http://127.0.0.1:1"; }); }},
  };
  // The changes made by break_it are never undone, so each case runs with all earlier breaks still
  // installed.
  for (const auto& c : cases) {
    c.break_it();
    // A fresh copy for each case, since a resolve may change the settings it is given.
    core::LauncherSettings s = settings_;
    auto account = resolve_launch_account(s, app_);
    ASSERT_TRUE(account) << c.what << ": " << account.error();
    EXPECT_EQ(account->username, "OldName") << c.what;
    EXPECT_EQ(account->uuid, "old-uuid");
    EXPECT_EQ(account->access_token, "old-mc-token");
    // No store ran in this test, so any settings file would have come from the launch.
    EXPECT_FALSE(fs::exists(home_.data_dir() / "launcher_settings.json")) << c.what << ": nothing saved";
  }
  EXPECT_EQ(announced(), 0u);
}

TEST_F(MicrosoftAccountTest, WithoutRefreshTokenNothingIsSent) {
  // An empty token and an absent one are both treated as having no refresh token.
  for (std::optional<std::string> token : {std::optional<std::string>(""), std::optional<std::string>()}) {
    settings_.msRefreshToken = token;
    auto account = resolve_launch_account(settings_, app_);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->access_token, "old-mc-token");
  }
  EXPECT_EQ(chain_.server().total_requests(), 0u);
  // Each call still reports progress at 10, although nothing is sent.
  EXPECT_EQ(percents(), (std::vector<std::uint8_t>{10, 10}));
}

TEST_F(MicrosoftAccountTest, MissingValuesAreRefused) {
  // Without a refresh token, each case is decided from the stored fields alone, without the
  // network.
  settings_.msRefreshToken.reset();
  struct Case {
    std::optional<std::string> username, token, uuid;
    std::string result;  // the error, or the uuid on success
    bool ok;
  } cases[] = {
      {std::nullopt, "t", "u", "Войдите в аккаунт Microsoft на экране «Запуск»", false},
      {"", "t", "u", "Войдите в аккаунт Microsoft на экране «Запуск»", false},
      {"", "", "u", "Войдите в аккаунт Microsoft на экране «Запуск»", false},
      {"Alex", std::nullopt, "u", "Токен Microsoft отсутствует — войдите повторно", false},
      {"Alex", "", "u", "Токен Microsoft отсутствует — войдите повторно", false},
      {"Alex", "t", std::nullopt, "", true},
  };
  // The username is checked before the token, so with both empty the username message comes back.
  // A missing uuid is accepted and yields an empty one.
  for (const auto& c : cases) {
    core::LauncherSettings s = settings_;
    s.msUsername = c.username;
    s.msAccessToken = c.token;
    s.msUuid = c.uuid;
    auto account = resolve_launch_account(s, app_);
    if (c.ok) {
      ASSERT_TRUE(account) << account.error();
      EXPECT_EQ(account->uuid, c.result);
    } else {
      ASSERT_FALSE(account);
      EXPECT_EQ(account.error(), c.result);
    }
  }
}

TEST_F(MicrosoftAccountTest, SaveFailureStillLaunchesWithTheNewValues) {
  // A regular file where the game folder's parent should be makes the refresh's save fail.
  fs::path blocker = home_.home() / "a-file";
  std::ofstream(blocker) << "x";
  settings_.gameDir = (blocker / "game").string();  // the save cannot create this folder
  // store writes the text directly, so it succeeds even though the game folder cannot exist.
  store(settings_);
  const std::string before = fakes::read_file(core::settings_path());
  auto account = resolve_launch_account(settings_, app_);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->access_token, "mc-access-1");
  EXPECT_EQ(settings_.msRefreshToken, "ms-refresh-2");
  EXPECT_EQ(fakes::read_file(core::settings_path()), before) << "the file keeps the old values";
  EXPECT_EQ(announced(), 0u);
}

TEST_F(MicrosoftAccountTest, OnlyTheExactTypeIsMicrosoft) {
  // accountType must equal "microsoft" exactly; a different case or a trailing space takes the
  // offline branch.
  for (const char* type : {"Microsoft", "MICROSOFT", "microsoft ", "offline", ""}) {
    core::LauncherSettings s = settings_;
    s.accountType = type;
    // The nickname's surrounding spaces are expected to be trimmed, and every spelling yields the
    // same offline uuid, token "0" and user type legacy.
    s.nickname = " Steve ";
    auto account = resolve_launch_account(s, app_);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->username, "Steve") << type;
    EXPECT_EQ(account->uuid, "c0a391a6-070b-3ca8-8647-24919f87cf40");
    EXPECT_EQ(account->access_token, "0");
    EXPECT_EQ(account->user_type, "legacy");
  }
  EXPECT_TRUE(app_.events().empty()) << "the offline branch reports no progress";
  EXPECT_EQ(chain_.server().total_requests(), 0u);
}

}  // namespace
}  // namespace vexo::launch
