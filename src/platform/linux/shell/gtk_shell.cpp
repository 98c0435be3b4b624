// The shell on GTK 3 and WebKitGTK: windows, web views, the page bridge and events.
#include "platform/linux/shell/gtk_shell.hpp"

#include "platform/linux/shell/compositing.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <list>
#include <thread>
#include <vector>

namespace vexo::platform::gtk {
namespace {

// The page's own dark tone, painted by the window and its view until the page draws: a light
// frame before the dark page reads as a flash.
constexpr GdkRGBA kPageBackground{0x0a / 255.0, 0x0e / 255.0, 0x10 / 255.0, 1.0};

// Runs a task on the main loop; never inline, so a caller on the main thread is not re-entered.
void post_to_main(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// The page's pending promise: answered once, on the main thread. A call that is dropped without
// an answer still settles its promise.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (!answered_.exchange(true)) send(reply_, context_, fail("the call was dropped without an answer"));
    else release(reply_, context_);
  }
  void answer(Result<json> result) {
    if (answered_.exchange(true)) return;
    send(reply_, context_, std::move(result));
    reply_ = nullptr;
    context_ = nullptr;
  }

 private:
  static void send(WebKitScriptMessageReply* reply, JSCContext* context, Result<json> result) {
    if (!reply) return;
    json envelope = result ? json{{"ok", std::move(*result)}} : json{{"error", result.error()}};
    post_to_main([reply, context, text = dump_compact(envelope)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    if (!reply) return;
    post_to_main([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

bool is_local_page(const std::string& uri) {
  std::string origin = std::string(kAssetOrigin) + "/";
  return uri.starts_with(origin);
}

class GtkShell;

struct ShellWindow {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool bridged = false;  // a configured window showing the embedded page
  NavigationHandler on_navigation;
  WindowEventHandler on_event;
};

class GtkShell final : public Shell {
 public:
  GtkShell(ShellConfig config, BridgeHandler handler, Compositing compositing)
      : config_(std::move(config)),
        handler_(std::move(handler)),
        compositing_(compositing),
        main_thread_(std::this_thread::get_id()) {
    context_ = webkit_web_context_new();
    register_asset_scheme(context_, config_.assets);
  }
  ~GtkShell() override {
    alive_.reset();
    while (!windows_.empty()) {
      ShellWindow* w = windows_.front().get();
      if (w->window) {
        g_signal_handlers_disconnect_by_data(w->window, w);
        gtk_widget_destroy(GTK_WIDGET(w->window));
      } else {
        // A view that never got its window: start-up stopped in between.
        g_signal_handlers_disconnect_by_data(w->view, w);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
        gtk_widget_destroy(GTK_WIDGET(w->view));
        g_object_unref(w->view);
      }
      windows_.pop_front();
    }
    g_object_unref(context_);
  }

  Status open_windows() override {
    if (!on_main()) return fail("the shell must run on the thread that created it");
    if (opened_) return {};
    opened_ = true;
    static bool named = false;  // GLib allows one application name per process
    if (!named) {
      named = true;
      g_set_prgname(config_.identity.identifier.c_str());
      g_set_application_name(config_.identity.productName.c_str());
      // The window's class (and Wayland application id) is the identifier itself, as the desktop
      // entry's StartupWMClass names it, rather than GDK's capitalised program name.
      gdk_set_program_class(config_.identity.identifier.c_str());
    }
    // Every page's load starts first: it starts the web process, which takes longer to come up
    // than the icons and the windows take to be built beside it.
    std::vector<ShellWindow*> loading;
    for (const auto& window : config_.windows) {
      auto started = start_configured_page(window);
      if (!started) return std::unexpected(started.error());
      loading.push_back(*started);
    }
    set_default_icons();
    for (std::size_t i = 0; i < loading.size(); ++i) show_configured_window(*loading[i], config_.windows[i]);
    running_ = true;
    return {};
  }
  Status run() override {
    if (auto opened = open_windows(); !opened) return opened;
    if (!windows_.empty()) gtk_main();
    running_ = false;
    return {};
  }
  void quit() override {
    post_to_main([] {
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }
  void post(std::function<void()> task) override { post_to_main(std::move(task)); }

  Status emit(std::string_view event, const json& payload) override {
    std::string script = "window.__vexoEvent&&window.__vexoEvent(" + dump_compact(json(std::string(event))) + "," +
                         dump_compact(payload) + ")";
    post_while_alive([this, script = std::move(script)] {
      for (const auto& w : windows_)
        if (w->bridged && is_local_page(uri_of(w->view)))
          webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
    });
    return {};
  }

  bool has_window(std::string_view label) override {
    return on_main_wait<bool>([&] { return find(label) != nullptr; });
  }
  Status hide_window(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      gtk_widget_hide(GTK_WIDGET(w.window));
      return {};
    });
  }
  Status show_window(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      gtk_widget_show(GTK_WIDGET(w.window));
      return {};
    });
  }
  Status focus_window(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      gtk_window_present(w.window);
      return {};
    });
  }
  Status close_window(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      gtk_window_close(w.window);
      return {};
    });
  }
  Status minimize_window(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      gtk_window_iconify(w.window);
      return {};
    });
  }
  Status toggle_maximize(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      if (gtk_window_is_maximized(w.window)) gtk_window_unmaximize(w.window);
      else gtk_window_maximize(w.window);
      return {};
    });
  }
  Status start_dragging(std::string_view label) override {
    return with_window(label, [](ShellWindow& w) -> Status {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(w.window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      return {};
    });
  }
  Result<json> window_state(std::string_view label) override {
    return on_main_wait<Result<json>>([&]() -> Result<json> {
      ShellWindow* w = find(label);
      if (!w) return fail("no window with the label " + std::string(label));
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
      GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
      GdkWMDecoration decorations = GdkWMDecoration(0);
      bool system_frame = gdk ? (gdk_window_get_decorations(gdk, &decorations) ? decorations != 0 : true) : false;
      int width = 0, height = 0;
      gtk_window_get_size(w->window, &width, &height);
      return json{{"title", gtk_window_get_title(w->window) ? gtk_window_get_title(w->window) : ""},
                  {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w->window)))},
                  {"focused", static_cast<bool>(gtk_window_is_active(w->window))},
                  {"decorated", system_frame},
                  {"resizable", static_cast<bool>(gtk_window_get_resizable(w->window))},
                  {"maximized", static_cast<bool>(gtk_window_is_maximized(w->window))},
                  {"minimized", (state & GDK_WINDOW_STATE_ICONIFIED) != 0},
                  {"fullscreen", (state & GDK_WINDOW_STATE_FULLSCREEN) != 0},
                  {"innerSize", {{"width", width}, {"height", height}}},
                  {"scaleFactor", gtk_widget_get_scale_factor(GTK_WIDGET(w->window))}};
    });
  }

  Status open_web_window(const WebWindowOptions& options, NavigationHandler on_navigation,
                         WindowEventHandler on_event) override {
    return on_main_wait<Status>([&]() -> Status {
      if (find(options.label)) return fail("a window with the label " + options.label + " already exists");
      ShellWindow* w = add_view(options.label, /*bridged=*/false);
      add_window(*w, options.title, options.width, options.height, options.center);
      w->on_navigation = std::move(on_navigation);
      w->on_event = std::move(on_event);
      gtk_widget_show_all(GTK_WIDGET(w->window));
      gtk_window_present(w->window);
      webkit_web_view_load_uri(w->view, options.url.c_str());
      return {};
    });
  }

  Dialogs& dialogs() override { return dialogs_; }
  std::string engine_version() const override {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
  }

  ShellWindow* find(std::string_view label) {
    for (auto& w : windows_)
      if (w->label == label) return w.get();
    return nullptr;
  }

 private:
  class GtkDialogs final : public Dialogs {
   public:
    explicit GtkDialogs(GtkShell& shell) : shell_(shell) {}
    void open_file(std::string_view parent, const OpenDialogOptions& options, OpenDialogAnswer answer) override {
      shell_.post_while_alive([this, parent = std::string(parent), options, answer = std::move(answer)]() mutable {
        ShellWindow* w = shell_.find(parent);
        show_open_dialog(w ? w->window : nullptr, options, std::move(answer));
      });
    }
    void save_file(std::string_view parent, const SaveDialogOptions& options, SaveDialogAnswer answer) override {
      shell_.post_while_alive([this, parent = std::string(parent), options, answer = std::move(answer)]() mutable {
        ShellWindow* w = shell_.find(parent);
        show_save_dialog(w ? w->window : nullptr, options, std::move(answer));
      });
    }
    void message(std::string_view parent, const MessageDialogOptions& options, MessageDialogAnswer answer) override {
      shell_.post_while_alive([this, parent = std::string(parent), options, answer = std::move(answer)]() mutable {
        ShellWindow* w = shell_.find(parent);
        show_message_dialog(w ? w->window : nullptr, options, std::move(answer));
      });
    }

   private:
    GtkShell& shell_;
  };

  bool on_main() const { return std::this_thread::get_id() == main_thread_; }

  // A task for the main thread that uses the shell: dropped if the shell is gone by the time it
  // runs (both happen on the main thread, so the check cannot race the destruction).
  void post_while_alive(std::function<void()> task) {
    post_to_main([alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
      if (!alive.expired()) task();
    });
  }

  // Runs on the main thread and waits for the answer when called from another one.
  template <class T, class F>
  T on_main_wait(F&& task) {
    if (on_main()) return task();
    if (!running_) {
      if constexpr (std::is_same_v<T, bool>) return false;
      else return fail("the shell is not running");
    }
    std::promise<T> answer;
    auto future = answer.get_future();
    post_to_main([&] { answer.set_value(task()); });
    return future.get();
  }

  template <class F>
  Status with_window(std::string_view label, F&& action) {
    return on_main_wait<Status>([&]() -> Status {
      ShellWindow* w = find(label);
      if (!w) return fail("no window with the label " + std::string(label));
      return action(*w);
    });
  }

  void set_default_icons() {
    GList* icons = nullptr;
    for (const auto& png : config_.icons) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
          icons = g_list_append(icons, g_object_ref(pixbuf));
      }
      if (loader) g_object_unref(loader);
    }
    if (icons) {
      gtk_window_set_default_icon_list(icons);
      g_list_free_full(icons, g_object_unref);
    }
  }

  // The configured window's view, its page already loading; its window comes later.
  Result<ShellWindow*> start_configured_page(const WindowConfig& config) {
    if (find(config.label)) return fail("a window with the label " + config.label + " already exists");
    ShellWindow* w = add_view(config.label, /*bridged=*/true);
    std::string url = std::string(kAssetOrigin) + "/" +
                      (config.page.starts_with('/') ? config.page.substr(1) : config.page);
    webkit_web_view_load_uri(w->view, url.c_str());
    return w;
  }

  void show_configured_window(ShellWindow& w, const WindowConfig& config) {
    add_window(w, config.title, config.width, config.height, config.center);
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(w.window)), "vexo-page");
    install_window_style();
    gtk_window_set_resizable(w.window, config.resizable);
    if (config.minWidth > 0 || config.minHeight > 0)
      gtk_widget_set_size_request(GTK_WIDGET(w.view), config.minWidth, config.minHeight);
    if (!config.decorations) {
      // An empty title bar keeps GTK's own frame (shadow and resize edges) with no system title
      // bar; without a shadow the window is plainly undecorated.
      if (config.shadow) {
        // A title bar that is never shown: GTK then draws the frame itself, without a title bar.
        GtkWidget* hidden = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_no_show_all(hidden, TRUE);
        gtk_window_set_titlebar(w.window, hidden);
        gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(w.window)), "vexo-frameless");
      } else {
        gtk_window_set_decorated(w.window, FALSE);
      }
    }
    gtk_window_set_accept_focus(w.window, config.focus);
    if (!config.fileDrop) gtk_drag_dest_unset(GTK_WIDGET(w.view));
    if (config.visible) {
      gtk_widget_show_all(GTK_WIDGET(w.window));
      if (config.focus) gtk_window_present(w.window);
    } else {
      gtk_widget_realize(GTK_WIDGET(w.window));
    }
  }

  // The page's window is dark from its first frame. Without a compositor GTK also frames it
  // with a light border (its resize edges); a dark one suits the page.
  static void install_window_style() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "window.vexo-page { background-color: #0a0e10; }"
                                    "window.vexo-frameless.solid-csd decoration {"
                                    " background-color: #0a0e10; border-color: #1b2a25; box-shadow: none; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  // A record with its web view, every setting of the view applied, so that a load can start
  // before the view has a window.
  ShellWindow* add_view(const std::string& label, bool bridged) {
    auto owned = std::make_unique<ShellWindow>();
    ShellWindow* w = owned.get();
    w->shell = this;
    w->label = label;
    w->bridged = bridged;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (bridged) {
      webkit_user_content_manager_register_script_message_handler_with_reply(content, "vexo", nullptr);
      g_signal_connect(content, "script-message-with-reply-received::vexo", G_CALLBACK(on_script_message), w);
    }
    // Held by the record until a window takes it.
    w->view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                             "user-content-manager", content, nullptr)));
    g_object_unref(content);
    if (bridged) {
      webkit_web_view_set_background_color(w->view, &kPageBackground);
      // The page draws its tooltips itself; the view's own would be plain system boxes. The
      // view turns its tooltip on for every title it passes, so the query is stopped instead.
      g_signal_connect(w->view, "query-tooltip", G_CALLBACK(no_native_tooltip), nullptr);
    }
    if (compositing_ == Compositing::Software)
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w->view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    windows_.push_back(std::move(owned));
    return w;
  }

  // Puts the record's view into a top-level window of its own.
  void add_window(ShellWindow& w, const std::string& title, int width, int height, bool center) {
    w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w.window, title.c_str());
    gtk_window_set_default_size(w.window, width, height);
    if (center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    g_object_unref(w.view);  // the window holds it now
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), &w);
    g_signal_connect(w.window, "focus-in-event", G_CALLBACK(on_focus_in), &w);
    g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), &w);
  }

  static gboolean no_native_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer) {
    g_signal_stop_emission_by_name(widget, "query-tooltip");
    return FALSE;
  }

  static void notify(ShellWindow* w, WindowEvent event) {
    if (w->on_event) w->on_event(event);
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    notify(static_cast<ShellWindow*>(data), WindowEvent::CloseRequested);
    return FALSE;
  }
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    notify(static_cast<ShellWindow*>(data), WindowEvent::Focused);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    notify(static_cast<ShellWindow*>(data), WindowEvent::Blurred);
    return FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    GtkShell* shell = w->shell;
    // Nothing may reach this record once it is gone.
    g_signal_handlers_disconnect_by_data(w->window, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
    WindowEventHandler handler = std::move(w->on_event);
    shell->windows_.remove_if([w](const auto& owned) { return owned.get() == w; });
    if (handler) handler(WindowEvent::Destroyed);
    if (shell->windows_.empty() && shell->running_ && gtk_main_level() > 0) gtk_main_quit();
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    bool allow = true;
    if (w->on_navigation) allow = w->on_navigation(target);
    // A file dropped on the page would otherwise replace it.
    else if (w->bridged && target.starts_with("file:")) allow = false;
    if (!allow) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    // The bridge belongs to the embedded page only, never to a page navigated to from it.
    if (!is_local_page(uri_of(w->view))) {
      pending->answer(fail("the page " + uri_of(w->view) + " has no access to the launcher"));
      return TRUE;
    }
    if (!jsc_value_is_string(message)) {
      pending->answer(fail("a bridge message must be a JSON text"));
      return TRUE;
    }
    char* text = jsc_value_to_string(message);
    auto strict = parse_json_strict(text ? text : "");
    g_free(text);
    const json* parsed = strict ? &strict->value : nullptr;
    if (!parsed || !parsed->is_object() || !parsed->contains("name") || !(*parsed)["name"].is_string()) {
      pending->answer(fail("a bridge message needs a `name`"));
      return TRUE;
    }
    json args = parsed->contains("args") ? (*parsed)["args"] : json::object();
    if (args.is_null()) args = json::object();
    BridgeCall call{w->label, (*parsed)["name"].get<std::string>(), std::move(args),
                    duplicates_under(strict->duplicates, "args")};
    w->shell->handler_(std::move(call), [pending](Result<json> result) { pending->answer(std::move(result)); });
    return TRUE;
  }

  ShellConfig config_;
  BridgeHandler handler_;
  Compositing compositing_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  std::list<std::unique_ptr<ShellWindow>> windows_;
  std::atomic<bool> running_{false};
  bool opened_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // only its weak copies matter
  GtkDialogs dialogs_{*this};
};

}  // namespace

GtkWindow* native_window(Shell& shell, std::string_view label) {
  auto* w = static_cast<GtkShell&>(shell).find(label);
  return w ? w->window : nullptr;
}

WebKitWebView* native_web_view(Shell& shell, std::string_view label) {
  auto* w = static_cast<GtkShell&>(shell).find(label);
  return w ? w->view : nullptr;
}

}  // namespace vexo::platform::gtk

namespace vexo::platform {

namespace {

const gtk::Compositing& compositing_choice() {
  static const gtk::Compositing compositing = gtk::choose_compositing(gtk::current_render_facts());
  return compositing;
}

}  // namespace

namespace {

// The web context opens an EGL display of its own, which only GPU compositing uses; in software
// that loads Mesa's whole software OpenGL stack into this process for nothing. libglvnd reads
// its list of EGL vendors once, at the first EGL call: made here with no vendors listed, it
// leaves this process without any, so the context's display fails at once. The variable is
// set and removed again before any thread runs, so the web process and everything started
// later see the player's own environment. EGL_EXTENSIONS of no display is that first call.
void load_no_egl_vendors() {
  if (std::getenv("__EGL_VENDOR_LIBRARY_DIRS") || std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) return;
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);  // already mapped: WebKitGTK links it
  if (!egl) return;
  using QueryString = const char* (*)(void* display, int name);
  auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (!query) return;
  constexpr int kEglExtensions = 0x3055;
  if (setenv("__EGL_VENDOR_LIBRARY_DIRS", "/dev/null", 1) != 0) return;
  query(nullptr, kEglExtensions);
  unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
}

}  // namespace

void prepare_shell_process() {
  // Without GPU compositing nothing in this process draws with OpenGL, and GTK would otherwise
  // load the software OpenGL stack while opening the display (about 400 ms of start-up under
  // load). GTK reads the variable only then; it stays set, since changing the environment once
  // other threads run is not safe, and only GTK 3 programs started later read it. One the
  // player has set is left alone.
  if (compositing_choice() != gtk::Compositing::Software) return;
  setenv("GDK_GL", "disable", /*overwrite=*/0);
  load_no_egl_vendors();
}

Result<std::unique_ptr<Shell>> create_shell(ShellConfig config, BridgeHandler handler) {
  const gtk::Compositing compositing = compositing_choice();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  if (!handler) return fail("the shell needs a bridge handler");
  // GTK's own surfaces (the file dialog, the sign-in window's frame) follow the page's dark look.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  return std::unique_ptr<Shell>(std::make_unique<gtk::GtkShell>(std::move(config), std::move(handler), compositing));
}

}  // namespace vexo::platform
