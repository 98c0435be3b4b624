// The window "main" under a real display: its geometry, the embedded page it shows, the bridge
// to the dispatcher, events from worker threads, the permissions, the dialog and the updater.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <thread>

#include "app/embedded.hpp"
#include "fakes/endpoints_override.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "minisign_keys.hpp"
#include "shell_harness.hpp"

namespace {

using namespace vexo;
using namespace vexo::shelltest;

// One pixel's red, green and blue as ints rather than bytes, so the channel differences taken in
// near and stands_out can go negative.
struct Rgb {
  int r, g, b;
};

// Lets gtest failure messages print a colour that was read from the screen, e.g. kBackground
// prints as rgb(8,11,12).
std::ostream& operator<<(std::ostream& out, Rgb c) { return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

// Allows each channel to be off by at most 3, so small shifts from compositing do not fail a
// check; e.g. rgb(10,12,14) is near kBackground (differences 2, 1, 2), while rgb(12,11,12) is not
// (4 on red).
bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

// Brighter than `under` in every channel by at least `by`.
bool stands_out(Rgb c, Rgb under, int by) { return c.r - under.r >= by && c.g - under.g >= by && c.b - under.b >= by; }

// The byte offset is y times the rowstride plus x times the channel count. The rowstride can
// exceed width × channels because of row padding, so using it keeps rows aligned. Only the first
// three bytes are read, so any alpha channel is ignored. There is no bounds check: x and y must
// lie inside the image.
Rgb pixel(GdkPixbuf* image, int x, int y) {
  // E.g. for a 1040-wide RGB capture with a rowstride of 3120, the pixel (260, 320) starts at byte
  // 320 × 3120 + 260 × 3.
  const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
  return {p[0], p[1], p[2]};
}

// The two colours the page is expected to paint, checked with near() in the screenshot tests.
constexpr Rgb kAccent{0x7c, 0xf5, 0xa8};
constexpr Rgb kBackground{0x08, 0x0b, 0x0c};

// The file dialog shown at the moment, if any.
bool find_dialog(GtkWidget*& out) {
  // Cleared first, so a pointer from an earlier call never survives a search that finds nothing.
  out = nullptr;
  // The list must be freed with g_list_free; the windows in it are not released here.
  GList* windows = gtk_window_list_toplevels();
  // If several file choosers are visible, the last one in the list wins.
  for (GList* it = windows; it; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) out = GTK_WIDGET(it->data);
  g_list_free(windows);
  return out != nullptr;
}

// The screen position of the page's top left corner, once the window has one.
bool view_origin(GtkWindow* window, WebKitWebView* view, int& x, int& y) {
  // The GdkWindow exists only once the toplevel is realized; before that the caller keeps pumping.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return false;
  int origin_x = 0, origin_y = 0, dx = 0, dy = 0;
  // The toplevel's position in root-window (screen) coordinates.
  gdk_window_get_origin(gdk, &origin_x, &origin_y);
  // Adds the view's offset inside the toplevel, giving the page's corner on the screen. The call
  // fails while the view has no allocation yet.
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &dx, &dy)) return false;
  x = origin_x + dx;
  y = origin_y + dy;
  // A left edge at 0 or less counts as not placed yet, so pump_until keeps waiting.
  return x > 0;
}

// With VEXO_KEEP_SCREENSHOT=path.png the whole screen is kept there, `suffix` before ".png".
void keep_screen(const std::string& suffix = "") {
  // When the variable is unset, nothing is captured and the test pays no waiting time.
  const char* keep = std::getenv("VEXO_KEEP_SCREENSHOT");
  if (!keep) return;
  pump_until([] { return false; }, 1s);  // the screen lags the page's layout by a few frames
  std::string path = keep;
  // Strips ".png" so the suffix goes before the extension; e.g. /tmp/s.png with "-settings"
  // becomes /tmp/s-settings.png, and /tmp/s becomes /tmp/s-settings.png as well.
  if (path.ends_with(".png")) path.resize(path.size() - 4);
  path += suffix + ".png";
  GdkWindow* root = gdk_get_default_root_window();
  // Captures the whole root window, not only the launcher, so dialogs and other windows show up in
  // the file too.
  GdkPixbuf* whole = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  // Errors from saving are not collected; a failed save leaves the test result unchanged.
  gdk_pixbuf_save(whole, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(whole);
}

// Base fixture for every test here. Each test gets its own fakes::TempDataHome, which lives as
// long as the fixture does.
class MainWindow : public ShellTest {
 protected:
  fakes::TempDataHome home_;
};

// The window with the launcher's own front end, every address of the table at `outside`.
class LauncherPage : public MainWindow {
 protected:
  // Skips when the front end has not been built, instead of failing. Every endpoint is pointed at
  // outside_ before start(), so the requests the page makes while starting reach only the fake
  // server. The second argument to start is an expression that becomes true once the rail button
  // labelled Настройки exists.
  void SetUp() override {
    if (!find_exact_asset(vexo_frontend_assets(), "/index.html")) GTEST_SKIP() << "frontend/dist was not built";
    endpoints_.all_to(outside_.base());
    start([](app::AppContext& context) { context.shell.assets = vexo_frontend_assets(); }, "!!" + rail("Настройки"));
  }
  // The label is JSON-quoted, so quotes inside it are escaped. E.g. rail("Сборки") yields
  // document.querySelector('nav button[aria-label="Сборки"]').
  static std::string rail(const std::string& label) {
    return "document.querySelector('nav button[aria-label=" + dump_compact(json(label)) + "]')";
  }
  // Refuses every http and https load of the web view, as the pictures the page loads by
  // itself (skin renders, avatars) would otherwise leave the machine.
  void block_outside_loads() {
    // The compiled store lives under the per-test temporary directory filters_.
    auto* store = webkit_user_content_filter_store_new((filters_ / "store").c_str());
    static constexpr char kRules[] = R"([{"trigger": {"url-filter": "^https?://"}, "action": {"type": "block"}}])";
    // sizeof minus one drops the terminating NUL, so only the JSON text is handed to the store.
    GBytes* rules = g_bytes_new_static(kRules, sizeof kRules - 1);
    // Saved lives on this function's stack and the callback writes through a pointer to it. The
    // pump below therefore has to see done before the function returns.
    struct Saved {
      bool done = false;
      WebKitUserContentFilter* filter = nullptr;
    } saved;
    webkit_user_content_filter_store_save(
        store, "outside", rules, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Saved*>(data);
          // No GError is asked for, so a rule that fails to compile shows up only as a null
          // filter, which the check below catches.
          out->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
          out->done = true;
        },
        &saved);
    // A fatal assertion here returns only from this helper. That is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(pump_until([&] { return saved.done; }));
    g_bytes_unref(rules);
    g_object_unref(store);
    ASSERT_NE(saved.filter, nullptr) << "the content filter did not compile";
    // The filter is handed to the view's content manager; this function's own reference is dropped
    // on the next line.
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view_), saved.filter);
    webkit_user_content_filter_unref(saved.filter);
  }

  fakes::FakeHttpServer outside_;  // answers 404 for every outside address the page reads at start
  // Declared after outside_, so it is destroyed before the server whose address it points at.
  fakes::EndpointsOverride endpoints_;
  // Holds the content-filter store for block_outside_loads.
  fakes::TempDir filters_;
};

TEST_F(MainWindow, OpensCentredWithoutSystemDecorationsAndShowsTheEmbeddedPage) {
  // Starts with the fixture's default setup and the shell's test pages.
  start();
  // window_state returns either the state object or an error, which is printed if the assertion
  // fails.
  auto state = app_->shell().window_state("main");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)["title"], "Vexorellium Launcher");
  // innerSize is the content size, which here matches the web view's allocation checked below.
  EXPECT_EQ((*state)["innerSize"], (json{{"width", 1040}, {"height", 640}}));
  EXPECT_EQ((*state)["decorated"], false);
  EXPECT_EQ((*state)["resizable"], true);
  EXPECT_EQ((*state)["visible"], true);
  EXPECT_EQ((*state)["maximized"], false);

  // The page fills the window: the web view is 1040 x 640 and centred on the screen.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(view_)) == 1040; }));
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(view_)), 640);
  int view_x = 0, view_y = 0;
  ASSERT_TRUE(pump_until([&] { return view_origin(window_, view_, view_x, view_y); }));
  GdkScreen* screen = gdk_screen_get_default();
  GdkRectangle monitor;
  // When no primary monitor is set, the first monitor is used instead.
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default())
                               ? gdk_display_get_primary_monitor(gdk_display_get_default())
                               : gdk_display_get_monitor(gdk_display_get_default(), 0),
                           &monitor);
  (void)screen;
  // Expected centring, e.g. on a 1920 × 1080 monitor at (0, 0): x = (1920 − 1040) / 2 = 440 and y
  // = (1080 − 640) / 2 = 220, each allowed to be off by 2 px.
  EXPECT_NEAR(view_x, monitor.x + (monitor.width - 1040) / 2, 2);
  EXPECT_NEAR(view_y, monitor.y + (monitor.height - 640) / 2, 2);

  // A screenshot of the screen shows the page: its accent half on the left, its background on
  // the right, in the window's place.
  GdkPixbuf* shot = nullptr;
  // Captures again on every round and releases the previous capture, so only the last one is kept.
  // The samples sit at a quarter and at three quarters of the width (260 and 780), at half the
  // height (320).
  ASSERT_TRUE(pump_until([&] {
    if (shot) g_object_unref(shot);
    shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), view_x, view_y, 1040, 640);
    return shot && near(pixel(shot, 260, 320), kAccent) && near(pixel(shot, 780, 320), kBackground);
  })) << "the page did not render";
  // Points 5 px inside the top-left and bottom-right corners, so both halves reach the edges of
  // the view.
  EXPECT_TRUE(near(pixel(shot, 5, 5), kAccent));
  EXPECT_TRUE(near(pixel(shot, 1034, 634), kBackground));
  keep_screen();
  g_object_unref(shot);

  // It cannot be made smaller than 920 x 580.
  gtk_window_resize(window_, 600, 400);
  pump_until([] { return false; }, 300ms);
  EXPECT_GE(gtk_widget_get_allocated_width(GTK_WIDGET(view_)), 920);
  EXPECT_GE(gtk_widget_get_allocated_height(GTK_WIDGET(view_)), 580);
}

// Until the page draws, the window and its view show the page's own dark tone, never GTK's light
// grey or WebKit's white.
TEST_F(MainWindow, TheWindowAndItsViewArePaintedInThePageColourBeforeThePageDraws) {
  // Checked straight after start, before anything is drawn.
  start();
  GdkRGBA view{};
  webkit_web_view_get_background_color(view_, &view);
  // The components are floats from 0 to 1; multiplying by 255 and rounding compares them as bytes.
  EXPECT_EQ(std::lround(view.red * 255), 0x0a);
  EXPECT_EQ(std::lround(view.green * 255), 0x0e);
  EXPECT_EQ(std::lround(view.blue * 255), 0x10);
  // Alpha must be exactly 1, so nothing behind the view shows through.
  EXPECT_EQ(view.alpha, 1.0);
  GdkRGBA* window = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
  // gtk_style_context_get hands back a newly allocated GdkRGBA, which is freed with gdk_rgba_free
  // below.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &window, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::lround(window->red * 255), 0x0a);
  EXPECT_EQ(std::lround(window->green * 255), 0x0e);
  EXPECT_EQ(std::lround(window->blue * 255), 0x10);
  gdk_rgba_free(window);
}

// The web view draws the memory slider itself, so only a screenshot shows whether its thumb and
// track took the accent.
TEST_F(LauncherPage, TheSettingsScreenDrawsTheMemorySliderInTheAccent) {
  // Opens the Settings screen through its rail button; the ok: null answer means the click ran
  // without an exception.
  ASSERT_EQ(page_call(view_, rail("Настройки") + ".click()"), (json{{"ok", nullptr}}));
  ASSERT_TRUE(page_becomes(view_, "!!document.querySelector('input[type=range]')", true));
  // fill is how far the value sits between min and max, from 0 to 1.
  json slider = page_call(view_,
                          "(() => { const s = document.querySelector('input[type=range]'); const b = "
                          "s.getBoundingClientRect(); return {x: b.x, y: b.y, width: b.width, height: b.height, "
                          "fill: (s.value - s.min) / (s.max - s.min)}; })()")["ok"];
  ASSERT_TRUE(slider.is_object()) << slider.dump();
  const double x = slider["x"], y = slider["y"], width = slider["width"], height = slider["height"];
  const double middle = y + height / 2;
  // The thumb is 16 px wide; its centre runs from 8 px in to 8 px before the end.
  const double thumb = x + 8 + (width - 16) * slider["fill"].get<double>();
  // The filled sample is taken halfway between x and the thumb centre, so the track needs room
  // there. The unfilled sample sits 12 px from the end, so the thumb must stay more than 40 px
  // away from it.
  ASSERT_GT(thumb - x, 24) << "no filled track to look at";
  ASSERT_GT(x + width - thumb, 40) << "no unfilled track to look at";

  int left = 0, top = 0;
  ASSERT_TRUE(pump_until([&] { return view_origin(window_, view_, left, top); }));
  Rgb at_thumb{}, filled{}, unfilled{}, panel{};
  // Takes a fresh screenshot of the view on each call and keeps the last colours for the failure
  // message. It returns true once both the thumb and the filled track match kAccent.
  auto look = [&] {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left, top, 1040, 640);
    if (!shot) return false;
    // Page coordinates are rounded to the nearest pixel of the capture, which starts at the view's
    // corner.
    auto at = [&](double px, double py) { return pixel(shot, int(std::lround(px)), int(std::lround(py))); };
    at_thumb = at(thumb, middle);
    filled = at((x + thumb) / 2, middle);
    unfilled = at(x + width - 12, middle);
    // 3 px above the slider's box, at the unfilled sample's x: the panel behind the track.
    panel = at(x + width - 12, y - 3);
    g_object_unref(shot);
    return near(at_thumb, kAccent) && near(filled, kAccent);
  };
  EXPECT_TRUE(pump_until(look, 10s)) << "thumb " << at_thumb << ", filled track " << filled;
  // The unfilled track has to be at least 15 brighter than the panel in each channel, so it can be
  // told apart from the panel.
  EXPECT_TRUE(stands_out(unfilled, panel, 15)) << "unfilled track " << unfilled << " on the panel " << panel;
  keep_screen("-settings");
}

// As this web view lays the screens out at both sizes: the first panel of Settings, the Wardrobe
// and Builds starts at the same height, and the wardrobe's render sits below its top row, leaving
// every control of the screen to be pressed.
TEST_F(LauncherPage, TheFirstPanelsLineUpAndTheWardrobeRenderLeavesItsTopRowFree) {
  // Stops the test if the filter could not be set up, since the helper's own assertion only leaves
  // the helper.
  ASSERT_NO_FATAL_FAILURE(block_outside_loads());
  // A render as tall as the box asks for, from the page itself, as the skin services are outside;
  // set again until the page has given up on its own sources and leaves the picture alone.
  const std::string tall_render =
      "(() => { const img = document.querySelector('[data-testid=skin-render]');"
      " if (img.naturalHeight === 185) return true; const c = document.createElement('canvas'); c.width = 90;"
      " c.height = 185; c.getContext('2d').fillRect(0, 0, 90, 185); img.src = c.toDataURL(); return false; })()";
  // Rounded to whole pixels, so sub-pixel differences between screens do not break the equality
  // checks.
  const std::string first_panel = "Math.round(document.querySelector('main section').getBoundingClientRect().top)";
  // Evaluates to a list of fault texts; an empty list means the layout passes. Controls with zero
  // width are skipped. So are controls lying outside the visible band of their .vx-scroll list.
  // Each remaining control is checked at five points with elementFromPoint.
  const std::string wardrobe_faults = R"((() => {
    const render = document.querySelector('[data-testid="skin-render"]');
    const box = render.getBoundingClientRect();
    const row = document.querySelector('[data-testid="skin-top-row"]');
    const faults = [];
    if (!render.complete || render.naturalHeight !== 185) faults.push('the render is not drawn');
    if (!row) faults.push('no top row');
    else if (box.top < row.getBoundingClientRect().bottom) faults.push('the render starts above the end of the top row');
    for (const control of document.querySelectorAll('main button, main input')) {
      const r = control.getBoundingClientRect();
      if (r.width === 0) continue;
      const list = control.closest('.vx-scroll');
      const l = list ? list.getBoundingClientRect() : { top: 0, bottom: innerHeight };
      if (r.top < l.top || r.bottom > l.bottom) continue;
      // Its centre and a point just inside each edge's middle (its corners are rounded off): a
      // press anywhere on it reaches it.
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const points = [[x, y], [r.left + 4, y], [r.right - 4, y], [x, r.top + 3], [x, r.bottom - 3]];
      if (points.some(([x, y]) => !control.contains(document.elementFromPoint(x, y))))
        faults.push((control.textContent || control.placeholder) + ' is covered');
    }
    return faults;
  })())";
  // The default size first, then the minimum size enforced in the first test.
  for (auto [width, height] : {std::pair{1040, 640}, std::pair{920, 580}}) {
    gtk_window_resize(window_, width, height);
    // Waits until the page itself reports the new viewport, not just until GTK accepted the
    // resize.
    ASSERT_TRUE(page_becomes(view_, "[innerWidth, innerHeight]", json{width, height})) << width << "x" << height;
    std::map<std::string, json> tops;
    // Visits each screen in turn and records the top of its first section; the 200 ms wait lets
    // the layout settle before measuring.
    for (const char* label : {"Настройки", "Гардероб мой", "Сборки"}) {
      ASSERT_EQ(page_call(view_, rail(label) + ".click()"), (json{{"ok", nullptr}}));
      ASSERT_TRUE(page_becomes(view_, "!!document.querySelector('main section')", true));
      pump_until([] { return false; }, 200ms);
      tops[label] = page_call(view_, first_panel)["ok"];
    }
    EXPECT_EQ(tops["Настройки"], tops["Гардероб мой"]) << width << "x" << height;
    EXPECT_EQ(tops["Сборки"], tops["Гардероб мой"]) << width << "x" << height;

    ASSERT_EQ(page_call(view_, rail("Гардероб мой") + ".click()"), (json{{"ok", nullptr}}));
    ASSERT_TRUE(page_becomes(view_, "!!document.querySelector('[data-testid=skin-render]')", true));
    // tall_render swaps in its canvas picture each time it returns false, so polling it also
    // repairs the picture.
    ASSERT_TRUE(page_becomes(view_, tall_render, true)) << "the render did not load";
    // The page may still swap in a fallback picture once its own sources fail: ours is set again
    // until the render is drawn and nothing is covered, and a layout fault stays a fault.
    const std::string drawn_and_free = "(" + tall_render + ") && " + wardrobe_faults + ".length === 0";
    // On timeout the current fault list itself is written into the failure.
    if (!page_becomes(view_, drawn_and_free, true))
      ADD_FAILURE() << page_call(view_, wardrobe_faults) << " " << width << "x" << height;
    keep_screen("-wardrobe-row-" + std::to_string(width));
  }
}

// This web view ignores scrollbar-gutter: the Settings column must not move when Telegram's
// fields make it overflow and its scroll bar appears.
TEST_F(LauncherPage, TurningTelegramOnMovesNoPixelOfTheSettingsColumn) {
  // The left and right edge of every section in main; the list must be identical before and after
  // the switch.
  const std::string column =
      "[...document.querySelectorAll('main section')].map((el) => { const r = el.getBoundingClientRect(); "
      "return [r.left, r.right]; })";
  const std::string telegram = "document.querySelector('[role=switch][aria-label=\"Telegram Alert\"]')";
  const std::string overflowed =
      "[...document.querySelectorAll('main .vx-scroll')].some((l) => l.scrollHeight > l.clientHeight)";
  // At its first size the column holds everything until the fields come.
  ASSERT_TRUE(page_becomes(view_, "[innerWidth, innerHeight]", json{1040, 640}));
  ASSERT_EQ(page_call(view_, rail("Настройки") + ".click()"), (json{{"ok", nullptr}}));
  // Waits until the switch exists and is enabled, so the click below takes effect.
  ASSERT_TRUE(page_becomes(view_, "!!" + telegram + " && !" + telegram + ".disabled", true));
  // data-on is compared as the text "false".
  ASSERT_TRUE(page_becomes(view_, telegram + ".getAttribute('data-on')", "false"));
  // The column must not overflow beforehand; otherwise the scroll bar would already be present and
  // the check below would prove nothing.
  ASSERT_TRUE(page_becomes(view_, overflowed, false)) << "the column overflows with Telegram off";
  json before = page_call(view_, column)["ok"];
  ASSERT_EQ(page_call(view_, telegram + ".click()"), (json{{"ok", nullptr}}));
  // A password field appearing shows that the switch's fields were added.
  ASSERT_TRUE(page_becomes(view_, "!!document.querySelector('input[type=password]')", true));
  ASSERT_TRUE(page_becomes(view_, overflowed, true)) << "Telegram's fields did not make the column overflow";
  pump_until([] { return false; }, 200ms);
  // Compared exactly, so a shift of even a fraction of a pixel fails.
  EXPECT_EQ(page_call(view_, column)["ok"], before);
  keep_screen("-telegram-on");
}

// The wardrobe's slots as this web view lays them out, at the first and the smallest size, by
// the browser test's own check.
TEST_F(LauncherPage, WornItemsStayReadableInTheWardrobeSlotsAtBothSizes) {
  ASSERT_NO_FATAL_FAILURE(block_outside_loads());
  // The filter holds: a picture from a server on this machine does not load and is never asked for.
  outside_.on("GET", "/picture.png",
              fakes::Reply::bytes(fakes::read_file(std::string(VEXO_SOURCE_DIR) + "/icons/32x32.png"), "image/png"));
  // Resolves to 'refused' through onerror when the load is blocked.
  EXPECT_EQ(page_call(view_, "new Promise((resolve) => { const i = new Image(); i.onload = () => resolve('loaded'); "
                             "i.onerror = () => resolve('refused'); i.src = " +
                                 dump_compact(json(outside_.base() + "/picture.png")) + "; })"),
            (json{{"ok", "refused"}}));
  // The server never saw the request, so the load was stopped before it was sent.
  EXPECT_EQ(outside_.count("/picture.png"), 0u);

  // Long names in every slot: "Pink Nightmare Wings", "Lunar Dragon Backpack", "Winter Wizard Hat",
  // "Premium VX Cape", "Audemars Piguet Royal Oak Offshore", "Морской осьминожек"; saved, then
  // read by the page as it starts again.
  json worn = {{"wings", 39}, {"bodywear", 109}, {"hat", 96}, {"cape", 105}, {"watch", "ap_offshore"}, {"pet", "sea_octopus"}};
  json message = {{"name", "save_wardrobe"}, {"args", {{"wardrobe", worn}}}};
  // postMessage takes text, so the message is serialized twice: once to JSON, then again as a
  // quoted JS literal. The answer text is parsed back with JSON.parse.
  json saved = page_call(view_, "window.webkit.messageHandlers.vexo.postMessage(" + dump_compact(json(dump_compact(message))) +
                                    ").then(JSON.parse)");
  // The command's own true sits three levels of ok deep in the answer.
  ASSERT_EQ(saved["ok"]["ok"]["ok"], true) << saved.dump();
  // The flag lives on the old window object only, so once it is gone the reloaded page is running.
  // The reply to this call is not used, because the page is torn down while the call is answered.
  page_call(view_, "window.reloading = true; location.reload()", 2s);
  ASSERT_TRUE(page_becomes(view_, "!window.reloading && !!" + rail("Гардероб мой"), true));
  ASSERT_EQ(page_call(view_, rail("Гардероб мой") + ".click()"), (json{{"ok", nullptr}}));
  // Six Remove buttons, one for each worn entry saved above, show that the page read the saved
  // wardrobe.
  ASSERT_TRUE(page_becomes(view_, "document.querySelectorAll('[data-testid^=\"slot-\"] button[title=\"Remove\"]').length", 6));
  // Appends "(12)" to the browser test's check script, so the evaluated call returns that check's
  // fault list.
  const std::string faults = fakes::read_file(std::string(VEXO_SOURCE_DIR) + "/frontend/e2e/slot-faults.js") + "(12)";
  for (auto [width, height] : {std::pair{1040, 640}, std::pair{920, 580}}) {
    gtk_window_resize(window_, width, height);
    ASSERT_TRUE(page_becomes(view_, "[innerWidth, innerHeight]", json{width, height})) << width << "x" << height;
    // An empty array means no slot fault at this size.
    EXPECT_EQ(page_call(view_, faults), (json{{"ok", json::array()}})) << width << "x" << height;
    keep_screen("-wardrobe-" + std::to_string(width));
  }
}

TEST_F(MainWindow, PageCallsReachTheDispatcherAndTheirAnswersComeBack) {
  start();
  // A short command, answered on the main thread.
  json builds = invoke("get_builds");
  ASSERT_TRUE(builds.contains("ok")) << builds.dump();
  ASSERT_TRUE(builds["ok"].is_array()) << builds.dump();
  EXPECT_FALSE(builds["ok"].empty());
  // A long command whose arguments are refused on its worker: the rejection is the text.
  json search = invoke("modrinth_search", {{"buildId", "x"}, {"query", ""}, {"offset", -1}});
  EXPECT_EQ(search, (json{{"error", "command modrinth_search: argument `offset` must be a whole number from 0 to "
                                    "4294967295, not -1"}}));
  // A missing required argument gets its own message naming that argument.
  json missing = invoke("create_build", {{"name", "n"}});
  EXPECT_EQ(missing, (json{{"error", "command create_build is missing the argument `edition`"}}));
  // Names match exactly.
  EXPECT_EQ(invoke("Get_Builds"), (json{{"error", "command Get_Builds not found"}}));
  EXPECT_EQ(invoke("get_builds "), (json{{"error", "command get_builds  not found"}}));
  EXPECT_EQ(invoke("no_such_command"), (json{{"error", "command no_such_command not found"}}));
}

TEST_F(MainWindow, EventsEmittedFromOtherThreadsReachThePage) {
  start();
  // The same event is emitted from a plain thread, then from the pool; a third event under another
  // name comes from the main thread.
  std::thread worker([&] { app_->shell().emit("test-event", json{{"n", 1}, {"text", "привет"}}); });
  worker.join();
  app_->pool().submit([&] { app_->shell().emit("test-event", json{{"n", 2}}); });
  app_->shell().emit("other-event", json{{"n", 3}});
  // Only test-event entries end up in window.received, so other-event must not add a third item.
  ASSERT_TRUE(page_becomes(view_, "window.received.length", 2));
  json received = page_call(view_, "window.received")["ok"];
  // Order and the Cyrillic text both survive the trip to the page.
  EXPECT_EQ(received, (json{{{"n", 1}, {"text", "привет"}}, {{"n", 2}}}));
  // After unlisten nothing more arrives.
  ASSERT_EQ(page_call(view_, "window.bridge.listen('late', (p) => window.received.push(p)).then((stop) => stop())"),
            (json{{"ok", nullptr}}));
  // Emitted before 5, so if 'late' still got through it would take index 2 and the check below
  // would fail.
  app_->shell().emit("late", json(4));
  app_->shell().emit("test-event", json(5));
  ASSERT_TRUE(page_becomes(view_, "window.received.length", 3));
  EXPECT_EQ(page_call(view_, "window.received[2]")["ok"], 5);
}

TEST_F(MainWindow, CallsOutsideThePermissionTableAreRefused) {
  start();
  // Each operation is refused with the same message, naming the window "main".
  for (const char* op : {"window.maximize", "window.unmaximize", "window.toggle_maximize", "window.set_size",
                         "window.set_title", "window.set_decorations", "webview.create_webview_window",
                         "shell.spawn", "opener.open_path", "app.hide"})
    EXPECT_EQ(invoke(op), (json{{"error", "the window \"main\" is not allowed to call " + std::string(op)}})) << op;
  // An operation the shell does not offer gets a different message from one the permissions
  // refuse.
  EXPECT_EQ(invoke("menu.append"), (json{{"error", "menu.append is not available in this shell"}}));
  EXPECT_EQ(invoke("app.version"), (json{{"ok", "2.0.2"}}));
  EXPECT_EQ(invoke("app.identifier"), (json{{"ok", "com.vexorellium.launcher"}}));
  // Matches the decorated: false seen in the window state.
  EXPECT_EQ(invoke("window.is_decorated"), (json{{"ok", false}}));
  // The page opens web addresses only.
  EXPECT_EQ(page_call(view_, "window.bridge.openUrl('file:///etc/passwd')"),
            (json{{"error", "the address \"file:///etc/passwd\" may not be opened"}}));
  // The window operations the front end uses answer.
  EXPECT_EQ(page_call(view_, "window.bridge.appWindow.startDragging()"), (json{{"ok", nullptr}}));
  // Through the bridge this answers ok, while a direct invoke of window.toggle_maximize above is
  // refused.
  EXPECT_EQ(page_call(view_, "window.bridge.appWindow.toggleMaximize()"), (json{{"ok", nullptr}}));
}

TEST_F(MainWindow, ServesEveryPathWithItsTypeAndFallsBack) {
  start();
  // Returns the status, the content-type header and the body text of a fetch made from the page.
  auto fetch = [&](const std::string& path) {
    return page_call(view_, "fetch(" + dump_compact(json(path)) +
                                ").then(async (r) => ({status: r.status, type: r.headers.get('content-type'), "
                                "body: await r.text()}))")["ok"];
  };
  std::string index = fakes::read_file(std::string(VEXO_TEST_PAGES_DIR) + "/shell/index.html");
  std::string other = fakes::read_file(std::string(VEXO_TEST_PAGES_DIR) + "/shell/other.html");
  std::string script = fakes::read_file(std::string(VEXO_TEST_PAGES_DIR) + "/shell/app.js");
  json app_js = fetch("/app.js");
  EXPECT_EQ(app_js["status"], 200);
  EXPECT_EQ(app_js["type"], "text/javascript");
  EXPECT_EQ(app_js["body"], script);
  EXPECT_EQ(fetch("/index.html")["body"], index);
  EXPECT_EQ(fetch("/index.html")["type"], "text/html");
  // A path without an extension is served from the matching .html file.
  EXPECT_EQ(fetch("/other")["body"], other);
  // An unknown asset path gets index.html with the text/html type instead of an error status.
  EXPECT_EQ(fetch("/cosmetics/icons/unknown.png")["body"], index);
  EXPECT_EQ(fetch("/cosmetics/icons/unknown.png")["type"], "text/html");
}

TEST_F(MainWindow, PicturesFromOutsideAddressesLoad) {
  fakes::FakeHttpServer pictures;
  pictures.on("GET", "/avatar.png",
              fakes::Reply::bytes(fakes::read_file(std::string(VEXO_SOURCE_DIR) + "/icons/128x128.png"), "image/png"));
  start();
  // Resolves to the loaded image's natural width, or to -1 on error; the icon is 128 px wide.
  json width = page_call(view_, "new Promise((resolve) => { const i = new Image(); i.onload = () => "
                                "resolve(i.naturalWidth); i.onerror = () => resolve(-1); i.src = " +
                                    dump_compact(json(pictures.base() + "/avatar.png")) + "; })");
  EXPECT_EQ(width, (json{{"ok", 128}}));
}

TEST_F(MainWindow, APageNavigatedToFromTheLauncherHasNoBridge) {
  fakes::FakeHttpServer site;
  site.on("GET", "/page.html", fakes::Reply::bytes("<html><body>outside</body></html>", "text/html"));
  start();
  std::string url = site.base() + "/page.html";
  // Navigates the main view itself away from the launcher to the outside page.
  webkit_web_view_load_uri(view_, url.c_str());
  ASSERT_TRUE(page_becomes(view_, "document.body && document.body.textContent", "outside"));
  json answer = page_call(view_, "window.webkit.messageHandlers.vexo.postMessage(JSON.stringify({name: 'get_builds'}))");
  // The handler answers with JSON text, so the expected error is compared as a serialized string
  // that includes the page's URL.
  EXPECT_EQ(answer, (json{{"ok", dump_compact(json{{"error", "the page " + url + " has no access to the launcher"}})}}));
}

TEST_F(MainWindow, TheFileDialogAnswersTheChosenPathOrNull) {
  fakes::TempDir dir;
  // The file only has to exist for the chooser to select it; its content does not matter.
  auto pack = dir / "pack.mrpack";
  std::ofstream(pack) << "zip";
  start();
  const std::string open =
      "window.bridge.openFileDialog({multiple: false, filters: [{name: 'Modrinth Modpack', extensions: ['mrpack']}]})";

  // Started without waiting, since the page's promise settles only once the dialog answers.
  auto chosen = start_page_call(view_, open);
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return find_dialog(dialog); }));
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  // Exactly one filter, named after the one the page asked for.
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Modrinth Modpack");
  g_slist_free(filters);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  // The dialog belongs to the main window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
  // The chooser may not report the selection at once, so the test polls until it does before
  // answering.
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), pack.c_str());
  ASSERT_TRUE(pump_until([&] {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    bool ready = name && pack == name;
    g_free(name);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Accepting yields the chosen path as text.
  EXPECT_EQ(finish_page_call(chosen), (json{{"ok", pack.string()}}));

  auto cancelled = start_page_call(view_, open);
  ASSERT_TRUE(pump_until([&] { return find_dialog(dialog); }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Cancelling yields null, not an error.
  EXPECT_EQ(finish_page_call(cancelled), (json{{"ok", nullptr}}));
}

// GTK's own surfaces take the dark variant of the theme, as the page is dark: the file dialog and
// the frame of a window opened at run time.
TEST_F(MainWindow, GtksOwnSurfacesAreDark) {
  fakes::FakeHttpServer site;
  site.on("GET", "/authorize", fakes::Reply::bytes("<html><body>sign in</body></html>", "text/html"));
  start();
  gboolean dark = FALSE;
  // The shell has to set the GTK setting that asks for the dark theme variant.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
  // The mean of red, green and blue from 0 to 1; e.g. (0.2, 0.2, 0.25) gives about 0.22. When no
  // colour is found it counts as 1, so the check fails instead of passing.
  auto lightness = [](GtkWidget* widget) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA* colour = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour, nullptr);
    double value = colour ? (colour->red + colour->green + colour->blue) / 3 : 1;
    if (colour) gdk_rgba_free(colour);
    return value;
  };
  // An empty filter list still opens a dialog that can be cancelled.
  auto chosen = start_page_call(view_, "window.bridge.openFileDialog({multiple: false, filters: []})");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return find_dialog(dialog); }));
  EXPECT_LT(lightness(dialog), 0.4);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(finish_page_call(chosen), (json{{"ok", nullptr}}));

  // A second window is opened at run time; its navigation handler allows every address, and no
  // event handler is given.
  ASSERT_TRUE(app_->shell().open_web_window(
      {.label = "microsoft-login", .title = "Sign in", .url = site.base() + "/authorize", .width = 500, .height = 600},
      [](const std::string&) { return true; }, {}));
  GtkWindow* login = platform::gtk::native_window(app_->shell(), "microsoft-login");
  ASSERT_NE(login, nullptr);
  EXPECT_LT(lightness(GTK_WIDGET(login)), 0.4);
  // Closes the window and waits until the shell no longer lists it, so it does not outlive the
  // test.
  app_->shell().close_window("microsoft-login");
  pump_until([&] { return !app_->shell().has_window("microsoft-login"); });
}

// The page draws the tooltips of its titles; the view's own system box never shows over them.
TEST_F(MainWindow, TheViewShowsNoSystemTooltipForATitle) {
  start();
  // A fixed 600 × 400 box with a title at the top left, placed above the page, so the point (100,
  // 100) lies on it.
  ASSERT_EQ(page_call(view_, "(() => { const d = document.createElement('div'); d.title = 'Подсказка'; d.style.cssText = "
                             "'position:fixed;left:0;top:0;width:600px;height:400px;z-index:9'; "
                             "document.body.appendChild(d); return true; })()"),
            (json{{"ok", true}}));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view_));
  ASSERT_NE(surface, nullptr);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // Builds a motion event on the view's own GdkWindow. The window is referenced for the event,
  // since gdk_event_free releases the event's window.
  auto move_to = [&](double x, double y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(surface));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  // A tooltip object only for emitting query-tooltip by hand.
  auto* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  auto query = [&] {
    gboolean shown = FALSE;
    // Asks the view at (100, 100) for a keyboard-free tooltip; shown receives the handlers'
    // answer.
    g_signal_emit_by_name(view_, "query-tooltip", 100, 100, FALSE, tooltip, &shown);
    return shown == TRUE;
  };
  const guint signal = g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET);
  // The first handler connected to the view for query-tooltip; 0 means none is connected.
  const gulong handler = g_signal_handler_find(view_, G_SIGNAL_MATCH_ID, signal, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(handler, 0u) << "the shell does not watch the view's tooltip";
  // Without the shell's handler the view would show the title: the hover has reached it.
  g_signal_handler_block(view_, handler);
  bool hovered = pump_until([&] {
    // x varies from 100 to 104, so successive events do not all repeat the same position.
    move_to(100 + std::rand() % 5, 100);
    return query();
  }, 20s);
  g_signal_handler_unblock(view_, handler);
  ASSERT_TRUE(hovered) << "the view never took the title as its tooltip";
  // With the handler unblocked, the same query over the same title shows nothing.
  EXPECT_FALSE(query());
  g_object_unref(tooltip);
}

TEST_F(MainWindow, SaveAndMessageDialogsAnswerThePage) {
  fakes::TempDir dir;
  start();
  // The last visible toplevel of the given type, or null when there is none.
  auto find = [](GType type) -> GtkWidget* {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next)
      if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
        found = GTK_WIDGET(it->data);
    g_list_free(windows);
    return found;
  };
  auto target = (dir / "export.mrpack").string();
  // The default path should show up as the chooser's filename.
  auto saved = start_page_call(view_, "window.bridge.invoke('dialog.save', {defaultPath: " + dump_compact(json(target)) + "})");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(pump_until([&] { return (dialog = find(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  // A save dialog, not an open dialog.
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
  ASSERT_TRUE(pump_until([&] {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    bool ready = name && target == name;
    g_free(name);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Accepting yields the target path as text.
  EXPECT_EQ(finish_page_call(saved), (json{{"ok", target}}));

  auto shown = start_page_call(view_, "window.bridge.invoke('dialog.message', {message: 'Сборка готова', kind: 'info'})");
  ASSERT_TRUE(pump_until([&] { return (dialog = find(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
  gchar* text = nullptr;
  // Reads the dialog's main text property, which must equal the page's message.
  g_object_get(dialog, "text", &text, nullptr);
  EXPECT_STREQ(text, "Сборка готова");
  g_free(text);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Answering OK resolves the page call with true.
  EXPECT_EQ(finish_page_call(shown), (json{{"ok", true}}));
  // Without message the call is refused with an error, and no dialog is awaited.
  EXPECT_EQ(invoke("dialog.message", {{"kind", "info"}}), (json{{"error", "dialog option `message` must be a text"}}));
}

TEST_F(MainWindow, TheUpdateCheckOffersOnlyANewerVersionAndRefusesABadPackage) {
  signing::MinisignKey key;
  ASSERT_TRUE(key.ok());
  fakes::FakeHttpServer feed;
  fakes::EndpointsOverride endpoints;
  // Points the update feed at the local server for this test only.
  endpoints.edit([&](core::Endpoints& t) { t.updateFeed = feed.base() + "/dl/latest.json"; });
  std::string package = "new launcher build";
  // Registers the feed document again on every call, so the checks after each call see that
  // version. The signature always covers the original package text.
  auto serve = [&](const char* version) {
    json document = {{"version", version},
                     {"notes", "Notes"},
                     {"pub_date", "2026-12-10T12:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", feed.base() + "/dl/pkg"}, {"signature", key.sign(package)}}}}}};
    feed.on("GET", "/dl/latest.json", fakes::Reply::json(document.dump()));
  };
  // The package served is never the signed one: a good one would replace this test program.
  feed.on("GET", "/dl/pkg", fakes::Reply::bytes(package + " changed"));
  start([&](app::AppContext& context) { context.updater.pubkey = key.public_key(); });

  // The same version that app.version reports in another test, so no update is offered and the
  // check answers null.
  serve("2.0.2");
  EXPECT_EQ(page_call(view_, "window.bridge.checkUpdate()"), (json{{"ok", nullptr}}));
  serve("2.0.3");
  // A newer version is offered together with its notes and date.
  EXPECT_EQ(page_call(view_, "window.bridge.checkUpdate().then((o) => ({version: o.version, notes: o.notes, date: o.date}))"),
            (json{{"ok", {{"version", "2.0.3"}, {"notes", "Notes"}, {"date", "2026-12-10T12:00:00Z"}}}}));
  json install = page_call(view_, "window.bridge.checkUpdate().then((o) => o.downloadAndInstall())");
  EXPECT_EQ(install, (json{{"error", "update refused: the update package does not match its signature: it was "
                                     "changed or not signed with the configured key"}}));
  // Fetched exactly once, by the install step; the checks themselves do not download the package.
  EXPECT_EQ(feed.count("/dl/pkg"), 1u);
}

TEST_F(MainWindow, WindowsOpenedFromWorkersGetTheirHandlersAndNoBridge) {
  fakes::FakeHttpServer site;
  site.on("GET", "/authorize", fakes::Reply::bytes("<html><body>sign in</body></html>", "text/html"));
  start();
  std::vector<std::string> navigations;
  std::vector<platform::WindowEvent> events;
  Status opened;
  // Opens the window from a plain thread. The navigation handler records every URL and refuses any
  // that contain "/blocked".
  std::thread worker([&] {
    opened = app_->shell().open_web_window(
        {.label = "microsoft-login", .title = "Sign in", .url = site.base() + "/authorize", .width = 500, .height = 600},
        [&](const std::string& url) {
          navigations.push_back(url);
          return url.find("/blocked") == std::string::npos;
        },
        [&](platform::WindowEvent e) { events.push_back(e); });
  });
  // Pumps the main loop until the navigation handler has run at least once, then joins the worker.
  ASSERT_TRUE(pump_until([&] { return !worker.joinable() || navigations.size() > 0; }));
  worker.join();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(app_->shell().has_window("microsoft-login"));
  WebKitWebView* login = platform::gtk::native_web_view(app_->shell(), "microsoft-login");
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(page_becomes(login, "document.body && document.body.textContent", "sign in"));
  EXPECT_EQ(navigations.front(), site.base() + "/authorize");
  // The login window has no vexo message handler, so it has no bridge.
  EXPECT_EQ(page_call(login, "typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexo)"),
            (json{{"ok", "undefined"}}));
  // A refused navigation leaves the page where it is.
  page_call(login, "location.href = '/blocked'");
  pump_until([] { return false; }, 300ms);
  EXPECT_EQ(navigations.back(), site.base() + "/blocked");
  EXPECT_EQ(site.count("/blocked"), 0u);

  // A second window with a label already in use is refused.
  EXPECT_FALSE(app_->shell().open_web_window({.label = "microsoft-login"}, {}, {}));
  // Closes the window from another thread while the main loop is pumped.
  std::thread closer([&] { EXPECT_TRUE(app_->shell().close_window("microsoft-login")); });
  ASSERT_TRUE(pump_until([&] { return !app_->shell().has_window("microsoft-login"); }));
  closer.join();
  // A close request was reported, and exactly one Destroyed event came last.
  auto requested = std::find(events.begin(), events.end(), platform::WindowEvent::CloseRequested);
  ASSERT_NE(requested, events.end());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), platform::WindowEvent::Destroyed);
  EXPECT_EQ(std::count(events.begin(), events.end(), platform::WindowEvent::Destroyed), 1);
  // Closing the login window leaves the main window open.
  EXPECT_TRUE(app_->shell().has_window("main"));
}

// An event or a dialog asked for just before the shell goes reaches nothing of it afterwards.
TEST_F(MainWindow, WorkPostedJustBeforeTheShellGoesIsDropped) {
  start();
  std::thread worker([&] {
    // Both the event and the dialog are requested off the main thread just before the shell is
    // destroyed.
    app_->shell().emit("late-event", json{{"n", 1}});
    app_->shell().dialogs().message("main", {.message = "late"}, [](Result<bool>) {});
  });
  worker.join();
  // Destroys the app before the main loop has run the posted work; the 200 ms pump then gives any
  // leftover work a chance to run.
  app_.reset();
  pump_until([] { return false; }, 200ms);
  GList* windows = gtk_window_list_toplevels();
  bool dialog = false;
  for (GList* it = windows; it; it = it->next) dialog = dialog || GTK_IS_MESSAGE_DIALOG(it->data);
  g_list_free(windows);
  // No message dialog appeared, so the dialog request was dropped along with the shell.
  EXPECT_FALSE(dialog);
}

TEST_F(MainWindow, TheLoopEndsWhenTheLastWindowCloses) {
  start();
  // Posted to run inside the loop, so the main window closes only once run() is under way.
  app_->shell().post([&] { app_->shell().close_window("main"); });
  // run() returns once the last window has closed, and reports success.
  ASSERT_TRUE(app_->run());
  EXPECT_FALSE(app_->shell().has_window("main"));
}

}  // namespace
