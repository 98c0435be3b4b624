// The page's permissions, the dialog options it sends and the addresses it may open.
#include <gtest/gtest.h>

#include "app/dialog_options.hpp"
#include "app/opener_rules.hpp"
#include "app/permissions.hpp"
#include "platform/linux/shell/extension_glob.hpp"
#include "platform/opener.hpp"

namespace {

using namespace vexo;

// Each listed operation must be allowed for the window labelled main.
TEST(Permissions, TheMainWindowReachesTheGrantedOperations) {
  for (const char* op :
       {"app.version", "app.identifier", "app.bundle_type", "app.shell_version", "app.supports_multiple_windows",
        "app.register_listener", "app.remove_listener", "event.emit", "event.emit_to", "event.listen",
        "event.unlisten", "path.resolve", "path.join", "path.basename", "path.is_absolute", "image.from_bytes",
        "image.size", "resources.close", "menu.append", "menu.popup", "menu.set_as_window_menu", "tray.set_icon",
        "tray.show_menu", "webview.get_all", "webview.size", "webview.internal_toggle_devtools", "window.title",
        "window.inner_size", "window.outer_position", "window.available_monitors", "window.cursor_position",
        "window.is_maximized", "window.is_decorated", "window.is_always_on_top", "window.close", "window.hide",
        "window.show", "window.minimize", "window.set_focus", "window.start_dragging",
        "window.internal_toggle_maximize", "dialog.message", "dialog.open", "dialog.save", "opener.open",
        "updater.check", "updater.download", "updater.install", "updater.download_and_install"})
    EXPECT_TRUE(app::operation_allowed("main", op)) << op;
}

// The refused names include letter-case, trailing-space, empty and prefix-only forms, so only an
// exact name is granted.
TEST(Permissions, EverythingElseIsRefused) {
  for (const char* op :
       {"window.maximize", "window.unmaximize", "window.toggle_maximize", "window.set_size", "window.set_min_size",
        "window.set_position", "window.set_title", "window.set_decorations", "window.set_fullscreen",
        "window.set_always_on_top", "window.set_skip_taskbar", "window.create", "webview.create_webview",
        "webview.create_webview_window", "webview.set_webview_size", "webview.set_webview_position",
        "webview.set_webview_zoom", "webview.set_webview_background_color", "webview.clear_all_browsing_data",
        "app.show", "app.hide", "app.set_app_theme", "app.fetch_data_store_identifiers",
        "app.remove_data_store", "opener.open_path", "shell.spawn", "shell.execute", "shell.kill",
        "shell.stdin_write", "fs.read_file", "http.fetch", "menu.new", "menu.get", "tray.new", "window.MINIMIZE",
        "window.minimize ", ".minimize", "window.", ""})
    EXPECT_FALSE(app::operation_allowed("main", op)) << op;
  // Every permission names the window "main" and no other.
  EXPECT_FALSE(app::operation_allowed("microsoft-login", "window.close"));
  // Window labels are compared with letter case, so Main gets nothing.
  EXPECT_FALSE(app::operation_allowed("Main", "window.close"));
  // The granted list is not empty, so the refusals above do not come from an empty table.
  EXPECT_FALSE(app::main_window_operations().empty());
}

TEST(DialogOptions, ReadsWhatThePageSends) {
  auto options = app::read_open_dialog_options(
      json{{"filters", {{{"name", "Modrinth Modpack"}, {"extensions", {"mrpack"}}}, {{"name", "All"}, {"extensions", {".zip", "*"}}}}},
           {"multiple", false}});
  ASSERT_TRUE(options) << options.error();
  ASSERT_EQ(options->filters.size(), 2u);
  EXPECT_EQ(options->filters[0].name, "Modrinth Modpack");
  EXPECT_EQ(options->filters[0].extensions, std::vector<std::string>{"mrpack"});
  // A leading dot is dropped from an extension, and * is kept as written.
  EXPECT_EQ(options->filters[1].extensions, (std::vector<std::string>{"zip", "*"}));
  EXPECT_FALSE(options->multiple);
  // A missing title gives an empty value.
  EXPECT_FALSE(options->title);

  // An empty object is valid and gives no filters.
  auto empty = app::read_open_dialog_options(json::object());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->filters.empty());
  EXPECT_TRUE(app::read_open_dialog_options(json{{"multiple", true}, {"title", "Pick"}})->multiple);

  // Each bad input must fail with exactly this message; the first bad part found decides which.
  struct Bad {
    json args;
    const char* error;
  } cases[] = {
      {json::array(), "dialog options must be an object"},
      {json{{"multiple", "yes"}}, "dialog option `multiple` must be true or false"},
      {json{{"title", 3}}, "dialog option `title` must be a text"},
      {json{{"filters", "mrpack"}}, "dialog option `filters` must be a list"},
      {json{{"filters", {{{"name", "x"}}}}}, "each dialog filter needs a `name` text and an `extensions` list"},
      {json{{"filters", {{{"name", "x"}, {"extensions", {1}}}}}}, "dialog filter extensions must be texts"},
      {json{{"filters", {{{"name", "x"}, {"extensions", {"a/b"}}}}}}, "dialog filter extension \"a/b\" is not a file extension"},
  };
  for (const auto& c : cases) {
    auto read = app::read_open_dialog_options(c.args);
    ASSERT_FALSE(read) << c.args.dump();
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(DialogOptions, ReadsSaveAndMessageOptions) {
  auto save = app::read_save_dialog_options(
      json{{"title", "Export"}, {"defaultPath", "/tmp/pack.mrpack"}, {"filters", {{{"name", "Pack"}, {"extensions", {"mrpack"}}}}}});
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->title, "Export");
  EXPECT_EQ(save->defaultPath, "/tmp/pack.mrpack");
  ASSERT_EQ(save->filters.size(), 1u);
  // The save dialog reports a wrongly typed defaultPath with its own message.
  EXPECT_EQ(app::read_save_dialog_options(json{{"defaultPath", 1}}).error(), "dialog option `defaultPath` must be a text");

  auto message = app::read_message_dialog_options(json{{"message", "Готово"}, {"kind", "warning"}, {"okLabel", "Да"}});
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->message, "Готово");
  EXPECT_EQ(message->kind, platform::MessageKind::Warning);
  EXPECT_EQ(message->okLabel, "Да");
  // Without a kind, the message dialog is Info.
  EXPECT_EQ(app::read_message_dialog_options(json{{"message", "x"}})->kind, platform::MessageKind::Info);
  EXPECT_EQ(app::read_message_dialog_options(json{{"message", "x"}, {"kind", "error"}})->kind,
            platform::MessageKind::Error);
  EXPECT_EQ(app::read_message_dialog_options(json::object()).error(), "dialog option `message` must be a text");
  EXPECT_EQ(app::read_message_dialog_options(json{{"message", "x"}, {"kind", "fatal"}}).error(),
            "dialog option `kind` must be \"info\", \"warning\" or \"error\"");
}

// Each letter becomes a bracket with both cases, other characters are kept, and * alone becomes
// *.*; tar.gz gives *.[tT][aA][rR].[gG][zZ].
TEST(DialogOptions, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(platform::gtk::extension_glob("mrpack"), "*.[mM][rR][pP][aA][cC][kK]");
  EXPECT_EQ(platform::gtk::extension_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(platform::gtk::extension_glob("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(platform::gtk::extension_glob("*"), "*.*");
}

// Only http and https addresses with a host, and mailto with an address, may be opened; the scheme
// matches in any letter case. Local paths, other schemes, option-like text and text with a line
// break are refused.
TEST(Opener, ThePageOpensOnlyWebAndMailAddresses) {
  for (const char* url : {"https://modrinth.com/mod/sodium", "http://example.org", "HTTPS://example.org/a?b#c",
                          "mailto:support@example.org"})
    EXPECT_TRUE(app::is_openable_url(url)) << url;
  for (const char* url : {"", "file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "https:", "https://",
                          "-e", "--help", "ftp://example.org", "vexo://localhost/index.html", "https://a\nb",
                          "smb://host/share", "mailto:"})
    EXPECT_FALSE(app::is_openable_url(url)) << url;
}

// A target starting with a dash is refused so the system handler never reads it as an option, and
// an empty target has its own error.
TEST(Opener, RefusesTargetsTheHandlerWouldReadAsOptions) {
  EXPECT_EQ(platform::open_with_system("--manual").error(), "cannot open \"--manual\"");
  EXPECT_EQ(platform::open_with_system("").error(), "nothing to open");
}

}  // namespace
