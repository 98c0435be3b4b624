/*
 * Drives microsoft_login_with_wait through a fake shell app and a fake token, Xbox and profile
 * chain served from one local server. A test starts the command on a worker thread and waits until
 * it opens the ms-login window. It then plays the shell's part by calling the captured navigation
 * and window-event handlers. The command ends on a redirect carrying a code or an error, on the
 * window being destroyed, or on its time-out. A successful sign-in writes the account into
 * settings and emits settings-changed with a null payload; the failures tested here do neither.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "accounts/commands.hpp"
#include "accounts/ms_login.hpp"
#include "accounts/ms_oauth.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/recording_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::accounts {
namespace {

using namespace std::chrono_literals;
using fakes::Reply;

// Tracks whether the sign-in window is open; closing it reports its destruction, as the shell
// does a moment later on the main thread.
class WindowApp : public fakes::RecordingApp {
 public:
  // The base class still records the call, but the answer comes from open_, so the command sees a
  // window left by an earlier open.
  bool has_window(std::string_view label) override {
    (void)RecordingApp::has_window(label);
    return open_;
  }
  Status open_web_window(const platform::WebWindowOptions& options, platform::NavigationHandler on_navigation,
                         platform::WindowEventHandler on_event) override {
    open_ = true;
    return RecordingApp::open_web_window(options, std::move(on_navigation), std::move(on_event));
  }
  Status close_window(std::string_view label) override {
    (void)RecordingApp::close_window(label);
    // exchange makes close fire Destroyed at most once per open, and only when a handler was
    // captured.
    if (open_.exchange(false) && window_event_) window_event_(platform::WindowEvent::Destroyed);
    return {};
  }

 private:
  // Atomic because it is touched both from the command thread and from the test thread that drives
  // the handlers.
  std::atomic<bool> open_{false};
};

// An application whose windows cannot be built, or which drops the handlers unused.
class FailingApp : public fakes::RecordingApp {
 public:
  // True makes open fail with no display; false makes it succeed while keeping neither handler.
  bool refuse = true;
  bool has_window(std::string_view) override { return false; }
  Status open_web_window(const platform::WebWindowOptions&, platform::NavigationHandler,
                         platform::WindowEventHandler) override {
    if (refuse) return fail("no display");
    return {};
  }
};

class MicrosoftLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four chain endpoints point at the one fake server, which tells the steps apart by path.
    endpoints.edit([&](core::Endpoints& t) {
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = chain.base();
    });
  }
  // Starts the command on its own thread and waits until it has built the window.
  void start(std::chrono::milliseconds wait = 60s) {
    // The 10 s wait covers only building the window; the command's own 60 s default means the
    // test, not the time-out, decides when it ends.
    worker = std::thread([this, wait] { answer = microsoft_login_with_wait(app, wait); });
    ASSERT_TRUE(app.wait_for_window(10s));
  }
  Result<json> finish() {
    worker.join();
    return answer;
  }
  std::string redirect(const std::string& query) { return std::string(kMicrosoftRedirect) + query; }
  // True only when a settings-changed event with a null payload was emitted.
  bool announced() const {
    for (const auto& e : app.events())
      if (e.name == "settings-changed" && e.payload.is_null()) return true;
    return false;
  }

  fakes::TempDataHome home;
  fakes::FakeMsChain chain;
  fakes::EndpointsOverride endpoints;
  WindowApp app;
  std::thread worker;
  // Starts as a failure, so a test that never runs the command cannot pass by reading a default.
  Result<json> answer = fail("not run");
};

TEST_F(MicrosoftLoginTest, CodeFromTheRedirectSignsInAndStoresTheAccount) {
  start();
  EXPECT_EQ(app.window_ops(), (std::vector<std::string>{"has ms-login", "open ms-login"}));
  EXPECT_EQ(app.opened_.label, "ms-login");
  EXPECT_EQ(app.opened_.title, "Вход Microsoft — Vexorellium");
  EXPECT_EQ(app.opened_.url, microsoft_authorize_address());
  EXPECT_TRUE(app.opened_.url.starts_with(chain.base() + "/oauth20_authorize.srf?client_id=00000000402b5328&"));
  EXPECT_EQ(app.opened_.width, 500);
  EXPECT_EQ(app.opened_.height, 680);
  EXPECT_TRUE(app.opened_.center);

  // The navigation handler returns true to let a page load and false to stop it. The authorize
  // page loads; the redirect carrying a code is stopped, and extra parameters such as lc are
  // ignored.
  EXPECT_TRUE(app.navigation_(app.opened_.url));
  EXPECT_FALSE(app.navigation_(redirect("?code=" + chain.account().code + "&lc=1033")));
  // Destroyed arrives after the code was delivered, and the result is still the signed-in account.
  app.window_event_(platform::WindowEvent::Destroyed);

  auto result = finish();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(dump_compact(*result),
            R"({"username":"Steve","uuid":"069a79f4-44e9-4726-a5be-fca90e38aaf5","accessToken":"mc-access-1",)"
            R"("refreshToken":"ms-refresh-1"})");
  auto settings = core::load_settings();
  EXPECT_EQ(settings.accountType, "microsoft");
  EXPECT_EQ(settings.msUsername, "Steve");
  EXPECT_EQ(settings.msUuid, "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(settings.msAccessToken, "mc-access-1");
  EXPECT_EQ(settings.msRefreshToken, "ms-refresh-1");
  // One token exchange and one profile fetch show the code was redeemed once.
  EXPECT_EQ(chain.server().count("/oauth20_token.srf"), 1u);
  EXPECT_EQ(chain.server().count("/minecraft/profile"), 1u);
  EXPECT_TRUE(announced());
}

// A token reply without refresh_token still succeeds, and the stored refresh token is the empty
// string.
TEST_F(MicrosoftLoginTest, TokenAnswerWithoutRefreshTokenStoresEmpty) {
  chain.server().on("POST", "/oauth20_token.srf", Reply::json(R"({"access_token":"ms-access-1"})"));
  start();
  app.navigation_(redirect("?code=x"));
  auto result = finish();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(core::load_settings().msRefreshToken, "");
}

TEST_F(MicrosoftLoginTest, WindowResultsThatEndTheCommand) {
  struct Row {
    const char* name;
    std::function<void(fakes::RecordingApp&)> act;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"closed by the player before a redirect",
       [](fakes::RecordingApp& a) { a.window_event_(platform::WindowEvent::Destroyed); }, "Окно входа закрыто"},
      {"redirect with a description",
       [this](fakes::RecordingApp& a) {
         // The description is percent-decoded, so %20 becomes a space, while the plus sign stays
         // literal.
         a.navigation_(redirect("?error=access_denied&error_description=The%20user%20declined+it"));
       },
       "The user declined+it"},
      {"redirect with only an error",
       [this](fakes::RecordingApp& a) { a.navigation_(redirect("?error=access_denied")); }, "access_denied"},
      {"a bad code reaches the token endpoint",
       [this](fakes::RecordingApp& a) { a.navigation_(redirect("?code=wrong")); },
       R"(MS token error: {"error":"invalid_grant","error_description":"The provided value for the input parameter is not valid."})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh app per row keeps handlers and window state from an earlier row out of this one.
    WindowApp fresh;
    std::thread t([&] { answer = microsoft_login_with_wait(fresh, 60s); });
    ASSERT_TRUE(fresh.wait_for_window(10s));
    // Unrelated pages and a bare redirect keep the window open.
    EXPECT_TRUE(fresh.navigation_(chain.base() + "/ppsecure/post.srf"));
    EXPECT_TRUE(fresh.navigation_(redirect("")));
    row.act(fresh);
    t.join();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), row.error);
    // accountType is still offline after every failing row.
    EXPECT_EQ(core::load_settings().accountType, "offline");
  }
}

// A second command on the same app finds the window open and closes it. The Destroyed event ends
// the first command with the window-closed error before the second opens its own window.
TEST_F(MicrosoftLoginTest, SecondSignInClosesTheFirstWindow) {
  start();
  Result<json> second = fail("not run");
  std::thread later([&] { second = microsoft_login_with_wait(app, 60s); });
  worker.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Окно входа закрыто");

  // The second window replaces the first's handlers once it is built.
  while (app.window_ops().size() < 6) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(app.window_ops(), (std::vector<std::string>{"has ms-login", "open ms-login", "has ms-login",
                                                        "close ms-login", "has ms-login", "open ms-login"}));
  EXPECT_FALSE(app.navigation_(redirect("?code=" + chain.account().code)));
  later.join();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)["username"], "Steve");
}

TEST_F(MicrosoftLoginTest, ChainFailureStoresNothing) {
  core::LauncherSettings settings = core::load_settings();
  settings.accountType = "microsoft";
  settings.msUsername = "Old";
  ASSERT_TRUE(core::save_settings(settings));
  // A profile reply with no name fails the last step, so the saved older account survives and no
  // settings-changed event is sent.
  chain.server().on("GET", "/minecraft/profile", Reply::json(R"({"errorMessage":"not found"})", 404));
  start();
  app.navigation_(redirect("?code=" + chain.account().code));
  auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "На этом аккаунте Microsoft не куплен Minecraft Java Edition");
  EXPECT_EQ(core::load_settings().msUsername, "Old");
  EXPECT_FALSE(announced());
}

TEST_F(MicrosoftLoginTest, SaveFailureIsTheError) {
  std::filesystem::create_directories(home.data_dir());
  // A file named blocker sits where gameDir expects a directory. Saving after a good chain then
  // fails in create_dir_all, and that message is the command's error.
  std::ofstream(home.home() / "blocker") << "file";
  std::ofstream(core::settings_path()) << dump_pretty(json{{"gameDir", (home.home() / "blocker" / "g").string()}});
  start();
  app.navigation_(redirect("?code=" + chain.account().code));
  auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("create_dir_all: ")) << result.error();
  EXPECT_FALSE(announced());
}

TEST_F(MicrosoftLoginTest, TimeOutLeavesTheWindowAndALateCodeGoesNowhere) {
  // A 1 ms wait ends the command before any redirect; the window is left open.
  auto result = microsoft_login_with_wait(app, 1ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Таймаут входа Microsoft");
  EXPECT_EQ(app.window_ops().back(), "open ms-login");  // not closed by the time-out

  // A code arriving after the time-out closes the window but sends no request to the chain.
  EXPECT_FALSE(app.navigation_(redirect("?code=" + chain.account().code)));
  EXPECT_EQ(app.window_ops().back(), "close ms-login");
  EXPECT_EQ(chain.server().total_requests(), 0u);
}

TEST_F(MicrosoftLoginTest, WindowThatCannotBeBuilt) {
  FailingApp failing;
  // An open failure is reported with the shell's own message appended.
  auto refused = microsoft_login_with_wait(failing, 60s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Не удалось открыть окно входа Microsoft: no display");

  // A shell that drops both handlers closes the channel without a result.
  failing.refuse = false;
  auto dropped = microsoft_login_with_wait(failing, 60s);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "Вход отменён");
}

TEST_F(MicrosoftLoginTest, AuthorizeAddressThatIsNotAUrl) {
  // An empty login endpoint makes the authorize address unparsable, so the command fails before
  // opening any window and navigation_ stays unset.
  endpoints.edit([](core::Endpoints& t) { t.microsoftLogin = ""; });
  auto result = microsoft_login_with_wait(app, 60s);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("bad url: ")) << result.error();
  EXPECT_FALSE(app.navigation_);
}

}  // namespace
}  // namespace vexo::accounts
