/*
 * Holds the fixed list of "group.operation" names the page of the main window may call, and
 * answers whether a window may call one. Every other window is granted nothing, whatever it asks
 * for. Each check searches the whole list, and names match only exactly, including case.
 */
#include "app/permissions.hpp"

#include <algorithm>
#include <array>

namespace vexo::app {
namespace {

using namespace std::string_view_literals;

// A constant array in static storage, so the span main_window_operations returns stays valid for
// the life of the program. Names are compared as written: a call named "window.maximize" is
// refused because only "window.internal_toggle_maximize" is listed.
constexpr auto kMainWindow = std::to_array<std::string_view>({
    // application information and its event listeners
    "app.version"sv, "app.identifier"sv, "app.bundle_type"sv, "app.shell_version"sv,
    "app.supports_multiple_windows"sv, "app.register_listener"sv, "app.remove_listener"sv,
    // events
    "event.emit"sv, "event.emit_to"sv, "event.listen"sv, "event.unlisten"sv,
    // paths
    "path.resolve"sv, "path.resolve_directory"sv, "path.resolve_program"sv, "path.normalize"sv, "path.join"sv,
    "path.dirname"sv, "path.extname"sv, "path.basename"sv, "path.is_absolute"sv,
    // images
    "image.new"sv, "image.from_bytes"sv, "image.from_path"sv, "image.rgba"sv, "image.size"sv,
    // resources
    "resources.close"sv,
    // menus
    "menu.create_default"sv, "menu.append"sv, "menu.prepend"sv, "menu.insert"sv, "menu.remove"sv,
    "menu.remove_at"sv, "menu.items"sv, "menu.popup"sv, "menu.text"sv, "menu.set_text"sv,
    "menu.set_icon"sv, "menu.set_enabled"sv, "menu.is_enabled"sv, "menu.set_checked"sv, "menu.is_checked"sv,
    "menu.set_accelerator"sv, "menu.set_as_app_menu"sv, "menu.set_as_window_menu"sv,
    "menu.set_as_windows_menu_for_nsapp"sv, "menu.set_as_help_menu_for_nsapp"sv,
    // tray icon
    "tray.get_by_id"sv, "tray.remove_by_id"sv, "tray.set_icon"sv, "tray.set_icon_as_template"sv,
    "tray.set_menu"sv, "tray.set_native_icon"sv, "tray.set_show_menu_on_left_click"sv,
    "tray.set_show_menu_on_right_click"sv, "tray.set_temp_dir_path"sv, "tray.set_title"sv, "tray.set_tooltip"sv,
    "tray.set_visible"sv, "tray.show_menu"sv,
    // web views
    "webview.get_all"sv, "webview.position"sv, "webview.size"sv, "webview.internal_toggle_devtools"sv,
    // window queries
    "window.title"sv, "window.theme"sv, "window.scale_factor"sv, "window.inner_position"sv,
    "window.outer_position"sv, "window.inner_size"sv, "window.outer_size"sv, "window.current_monitor"sv,
    "window.primary_monitor"sv, "window.available_monitors"sv, "window.monitor_from_point"sv,
    "window.cursor_position"sv, "window.get_all"sv, "window.is_visible"sv, "window.is_focused"sv,
    "window.is_enabled"sv, "window.is_decorated"sv, "window.is_resizable"sv, "window.is_maximizable"sv,
    "window.is_minimizable"sv, "window.is_closable"sv, "window.is_maximized"sv, "window.is_minimized"sv,
    "window.is_fullscreen"sv, "window.is_always_on_top"sv, "window.activity_name"sv, "window.scene_identifier"sv,
    // window actions
    "window.close"sv, "window.hide"sv, "window.show"sv, "window.minimize"sv, "window.set_focus"sv,
    "window.start_dragging"sv, "window.internal_toggle_maximize"sv,
    // dialogs
    "dialog.message"sv, "dialog.open"sv, "dialog.save"sv,
    // opening with the system's handler
    "opener.open"sv,
    // self-update
    "updater.check"sv, "updater.download"sv, "updater.install"sv, "updater.download_and_install"sv,
});

}  // namespace

// Exposes the same array that operation_allowed searches, so the two always agree.
std::span<const std::string_view> main_window_operations() { return kMainWindow; }

// Only the literal window name "main" passes; any other label, including "Main", fails before the
// list is looked at. For "main" the answer is a linear search of the list, so "dialog.open" is
// true and "dialog.close" is false.
bool operation_allowed(std::string_view window, std::string_view operation) {
  if (window != "main") return false;
  return std::find(kMainWindow.begin(), kMainWindow.end(), operation) != kMainWindow.end();
}

}  // namespace vexo::app
