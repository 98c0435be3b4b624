#pragma once
// What the page of a window may ask of the shell and its plug-ins besides the program's own
// commands. Operation names are "group.operation", e.g. "window.minimize".
#include <span>
#include <string_view>

namespace vexo::app {

// The operations granted to the page of the window "main".
std::span<const std::string_view> main_window_operations();

// True when the page of `window` may call `operation`.
bool operation_allowed(std::string_view window, std::string_view operation);

}  // namespace vexo::app
