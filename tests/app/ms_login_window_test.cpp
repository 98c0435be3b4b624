// The Microsoft sign-in in the real GTK/WebKitGTK window, against the fake Microsoft services on
// loopback. Needs a display (the test run provides Xvfb).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "accounts/ms_login.hpp"
#include "accounts/ms_oauth.hpp"
#include "core/settings.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_ms_chain.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/linux/shell/gtk_shell.hpp"

namespace vexo {
namespace {

using namespace std::chrono_literals;

// One navigation the sign-in window asked for, with the decision the sign-in's own handler made on
// it.
struct Navigation {
  std::string url;
  bool allowed;
};

// Forwards to the shell and records every navigation decision and window event of the sign-in.
class ObservedShell : public platform::AppHandle {
 public:
  // The shell is held by reference, so it must outlive this wrapper and any window opened through
  // it.
  explicit ObservedShell(platform::Shell& shell) : shell_(shell) {}
  // These calls go to the shell unchanged; only open_web_window is wrapped.
  Status emit(std::string_view event, const json& payload) override { return shell_.emit(event, payload); }
  bool has_window(std::string_view label) override { return shell_.has_window(label); }
  Status hide_window(std::string_view label) override { return shell_.hide_window(label); }
  Status show_window(std::string_view label) override { return shell_.show_window(label); }
  Status focus_window(std::string_view label) override { return shell_.focus_window(label); }
  Status close_window(std::string_view label) override { return shell_.close_window(label); }
  Status open_web_window(const platform::WebWindowOptions& options, platform::NavigationHandler on_navigation,
                         platform::WindowEventHandler on_event) override {
    // The navigation decision comes from the sign-in's handler first and is then recorded. Each
    // event is recorded before it is forwarded, and the lock is released before forwarding, so
    // code run by on_event can read the lists without blocking on the non-recursive mutex.
    return shell_.open_web_window(
        options,
        [this, on_navigation](const std::string& url) {
          bool allowed = on_navigation(url);
          std::lock_guard lock(mutex_);
          navigations_.push_back({url, allowed});
          return allowed;
        },
        [this, on_event](platform::WindowEvent event) {
          {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
          }
          on_event(event);
        });
  }
  // Returns a copy taken under the lock, so the test can read while the handlers append.
  std::vector<Navigation> navigations() {
    std::lock_guard lock(mutex_);
    return navigations_;
  }
  std::vector<platform::WindowEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  platform::Shell& shell_;
  // Guards both lists between the window handlers and the readers.
  std::mutex mutex_;
  std::vector<Navigation> navigations_;
  std::vector<platform::WindowEvent> events_;
};

class MsLoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GTK window cannot open without an X display, so the whole fixture is skipped.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // All four service addresses point at the fake chain, so every request the sign-in makes stays
    // on loopback.
    endpoints.edit([&](core::Endpoints& t) {
      t.microsoftLogin = t.xboxUserAuth = t.xsts = t.minecraftServices = chain.base();
    });
    // The bridge handler fails every call; the sign-in never goes through the page bridge.
    auto made = platform::create_shell(
        platform::ShellConfig{.identity = {"VexoLauncher", "2.0.2", "vexolauncher-test"}},
        [](platform::BridgeCall, platform::BridgeReply reply) { reply(fail("no bridge here")); });
    ASSERT_TRUE(made) << made.error();
    shell = std::move(*made);
    ASSERT_TRUE(shell->open_windows());
    observed = std::make_unique<ObservedShell>(*shell);
  }
  // What the sign-in posted to the window loop (the "settings-changed" event after a save) runs
  // while the shell it was posted to still stands.
  void TearDown() override {
    while (shell && g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }

  // Runs the sign-in on a worker while this (main) thread runs the window loop; `each_turn`
  // runs on the main thread between turns of the loop.
  Result<json> sign_in(const std::function<void()>& each_turn = [] {}) {
    // done is atomic because the worker writes it while the main thread reads it.
    std::atomic<bool> done = false;
    Result<json> result = fail("not run");
    std::thread worker([&] {
      // The sign-in runs off the main thread because the GTK loop must turn on this thread while
      // it waits.
      result = accounts::microsoft_login_with_wait(*observed, 60s);
      done = true;
      g_main_context_wakeup(nullptr);
    });
    // The loop is never blocked, because each iteration is non-blocking, so each_turn runs about
    // once per millisecond until the worker finishes.
    while (!done) {
      g_main_context_iteration(nullptr, FALSE);
      each_turn();
      std::this_thread::sleep_for(1ms);
    }
    // result is read only after join, so the worker's write is complete.
    worker.join();
    // Let the window's destruction finish.
    for (int i = 0; i < 2000 && platform::gtk::native_window(*shell, "ms-login"); ++i) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    return result;
  }

  // Members are destroyed in reverse order: observed, which refers to shell, goes before shell,
  // and the endpoint override and fake services outlive the shell.
  fakes::TempDataHome home;
  fakes::FakeMsChain chain;
  fakes::EndpointsOverride endpoints;
  std::unique_ptr<platform::Shell> shell;
  std::unique_ptr<ObservedShell> observed;
};

// With the fake chain's default replies, the sign-in ends on the redirect carrying code
// auth-code-1 and saves a Microsoft account.
TEST_F(MsLoginWindowTest, RedirectWithCodeSignsInAndNeverLoadsTheRedirect) {
  auto result = sign_in();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["username"], "Steve");
  EXPECT_EQ((*result)["uuid"], "069a79f4-44e9-4726-a5be-fca90e38aaf5");

  auto settings = core::load_settings();
  EXPECT_EQ(settings.accountType, "microsoft");
  EXPECT_EQ(settings.msUsername, "Steve");
  EXPECT_EQ(settings.msAccessToken, "mc-access-1");
  EXPECT_EQ(settings.msRefreshToken, "ms-refresh-1");

  auto navigations = observed->navigations();
  // There must be at least the authorize page and the redirect.
  ASSERT_GE(navigations.size(), 2u);
  EXPECT_TRUE(navigations.front().url.starts_with(chain.base() + "/oauth20_authorize.srf?"));
  EXPECT_TRUE(navigations.front().allowed);
  bool redirect_denied = false;
  for (const auto& n : navigations) {
    // The redirect must be refused, so it is never loaded, and it must carry exactly the fake's
    // code.
    if (n.url.starts_with(accounts::kMicrosoftRedirect)) {
      EXPECT_FALSE(n.allowed) << n.url;
      EXPECT_EQ(n.url, std::string(accounts::kMicrosoftRedirect) + "?code=auth-code-1");
      redirect_denied = true;
    } else {
      EXPECT_TRUE(n.url.starts_with(chain.base())) << "left loopback: " << n.url;
    }
  }
  EXPECT_TRUE(redirect_denied);
  EXPECT_EQ(platform::gtk::native_window(*shell, "ms-login"), nullptr);
  auto events = observed->events();
  EXPECT_NE(std::find(events.begin(), events.end(), platform::WindowEvent::Destroyed), events.end());
  // The code is exchanged for a token exactly once, and the profile is read once.
  EXPECT_EQ(chain.server().count("/oauth20_token.srf"), 1u);
  EXPECT_EQ(chain.server().count("/minecraft/profile"), 1u);
}

TEST_F(MsLoginWindowTest, ClosingTheWindowBeforeARedirectFails) {
  // The authorize page is replaced with a plain page that never redirects, so the window stays
  // open until the test closes it.
  chain.server().on("GET", "/oauth20_authorize.srf",
                    fakes::Reply{.status = 200, .body = "<html><body>Sign in</body></html>",
                                 .content_type = "text/html"});
  json state;
  bool closed = false;
  // The window is closed once, and only after it exists, has a recorded navigation and the fake
  // has served the authorize page.
  auto result = sign_in([&] {
    GtkWindow* window = platform::gtk::native_window(*shell, "ms-login");
    if (closed || !window || observed->navigations().empty() || chain.server().count("/oauth20_authorize.srf") == 0)
      return;
    // The window state is read just before closing, because it cannot be read once the window is
    // gone.
    if (auto s = shell->window_state("ms-login")) state = *s;
    gtk_window_close(window);  // as the title bar's close button does
    closed = true;
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Окно входа закрыто");
  EXPECT_EQ(state["title"], "Вход Microsoft — Vexorellium");
  EXPECT_EQ(state["innerSize"], (json{{"width", 500}, {"height", 680}}));
  EXPECT_EQ(state["resizable"], true);
  // The saved account stays offline and no token request was made.
  EXPECT_EQ(core::load_settings().accountType, "offline");
  EXPECT_EQ(chain.server().count("/oauth20_token.srf"), 0u);
}

}  // namespace
}  // namespace vexo
