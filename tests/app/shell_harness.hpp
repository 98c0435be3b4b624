#pragma once
// Drives the GTK main loop from a test: the application is built like the launcher's, with the
// test page in place of the front end, and the test pumps events until what it waits for happens.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/application.hpp"
#include "platform/linux/shell/gtk_shell.hpp"

vexo::AssetTable test_shell_page_assets();

namespace vexo::shelltest {

using namespace std::chrono_literals;

// Runs the loop until `done` holds; false when it still does not after `limit`.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A script run in the page: `expression` may be a promise; its value or rejection is kept.
struct PageCall {
  bool done = false;
  json envelope;  // {"ok": value} or {"error": text}
};

inline std::shared_ptr<PageCall> start_page_call(WebKitWebView* view, const std::string& expression) {
  auto call = std::make_shared<PageCall>();
  std::string body = "try { const value = await (" + expression +
                     "); return JSON.stringify({ok: value === undefined ? null : value}); } catch (e) { return "
                     "JSON.stringify({error: typeof e === 'string' ? e : 'not a text: ' + String(e)}); }";
  auto* keep = new std::shared_ptr<PageCall>(call);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<PageCall>> call(static_cast<std::shared_ptr<PageCall>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*call)->envelope = json{{"error", std::string("script failed: ") + (error ? error->message : "")}};
          if (error) g_error_free(error);
        } else {
          char* text = jsc_value_to_string(value);
          auto parsed = parse_json(text ? text : "");
          (*call)->envelope = parsed ? *parsed : json{{"error", "unreadable answer"}};
          g_free(text);
          g_object_unref(value);
        }
        (*call)->done = true;
      },
      keep);
  return call;
}

inline json finish_page_call(const std::shared_ptr<PageCall>& call, std::chrono::milliseconds limit = 60s) {
  if (!pump_until([&] { return call->done; }, limit)) return json{{"error", "the page did not answer"}};
  return call->envelope;
}

inline json page_call(WebKitWebView* view, const std::string& expression, std::chrono::milliseconds limit = 60s) {
  return finish_page_call(start_page_call(view, expression), limit);
}

// Polls the page until `expression` gives `expected`. Each look is short: a script started on a
// document that a navigation is replacing may never answer, and the next look asks the new one.
inline bool page_becomes(WebKitWebView* view, const std::string& expression, const json& expected) {
  return pump_until([&] { return page_call(view, expression, 2s)["ok"] == expected; });
}

// The launcher's application with the test page, its windows open and the page ready (`ready`
// gives true in the page; another page than the test page brings its own).
class ShellTest : public ::testing::Test {
 protected:
  void start(std::function<void(app::AppContext&)> adjust = {}, const std::string& ready = "window.ready === true") {
    app::AppContext context = app::app_context();
    context.shell.assets = test_shell_page_assets();
    if (adjust) adjust(context);
    app::ApplicationBuilder builder;
    builder.plugin(app::dialog_plugin()).plugin(app::opener_plugin()).plugin(app::updater_plugin());
    auto built = builder.build(std::move(context));
    ASSERT_TRUE(built) << built.error();
    app_ = std::move(*built);
    ASSERT_TRUE(app_->shell().open_windows());
    view_ = platform::gtk::native_web_view(app_->shell(), "main");
    window_ = platform::gtk::native_window(app_->shell(), "main");
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(page_becomes(view_, ready, true)) << "the page did not load";
  }
  void TearDown() override {
    if (!app_) return;
    // Let answers still on their way settle before the shell goes.
    pump_until([] { return false; }, 50ms);
    app_.reset();
    pump_until([] { return false; }, 20ms);
  }
  json invoke(const std::string& name, const json& args = json::object()) {
    return page_call(view_, "window.bridge.invoke(" + dump_compact(json(name)) + ", " + dump_compact(args) + ")");
  }

  std::unique_ptr<app::Application> app_;
  WebKitWebView* view_ = nullptr;
  GtkWindow* window_ = nullptr;
};

}  // namespace vexo::shelltest
