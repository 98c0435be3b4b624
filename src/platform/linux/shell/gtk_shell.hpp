#pragma once
// GTK 3 + WebKitGTK shell. The accessors below are for the window tests.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "platform/shell.hpp"

namespace vexo::platform::gtk {

// The scheme that serves the embedded front end: "vexo://localhost/index.html".
inline constexpr const char* kAssetScheme = "vexo";
inline constexpr const char* kAssetOrigin = "vexo://localhost";

// Registers the asset scheme on a web context (its own per shell).
void register_asset_scheme(WebKitWebContext* context, AssetTable assets);

// The dialogs; each answers on the main thread when it closes.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, OpenDialogAnswer answer);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, SaveDialogAnswer answer);
void show_message_dialog(GtkWindow* parent, const MessageDialogOptions& options, MessageDialogAnswer answer);

// nullptr when the shell has no such window (main thread only).
GtkWindow* native_window(Shell& shell, std::string_view label);
WebKitWebView* native_web_view(Shell& shell, std::string_view label);

}  // namespace vexo::platform::gtk
