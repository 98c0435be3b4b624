#pragma once
// xdg-open, the desktop's handler for folders, files and addresses, shared by the file manager
// and the opener plug-in.
#include <string>

#include "util/result.hpp"

namespace vexo::platform::linux_desktop {

// Starts the handler with `target` as its only argument (no shell, none of our descriptors
// beyond the standard three) and reaps it in the background. The error is the system's text.
Status start_system_handler(const std::string& target);

}  // namespace vexo::platform::linux_desktop
