#pragma once
// The dialog options the page sends, read into the shell's dialog requests.
#include "platform/dialogs.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::app {

// Reads the page's options: {title?, filters?: [{name, extensions: [..]}], multiple?, directory?}.
Result<platform::OpenDialogOptions> read_open_dialog_options(const json& args);

// {title?, filters?, defaultPath?}
Result<platform::SaveDialogOptions> read_save_dialog_options(const json& args);
// {message, title?, kind?: "info" | "warning" | "error", okLabel?}
Result<platform::MessageDialogOptions> read_message_dialog_options(const json& args);

}  // namespace vexo::app
