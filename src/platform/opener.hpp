#pragma once
// Opening a file, a folder or an address with the program the desktop has chosen for it.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::platform {

// Starts the system's handler for the target (a path or an address) and returns without waiting
// for it. The target reaches the handler as one argument; no shell is involved.
Status open_with_system(std::string_view target);

}  // namespace vexo::platform
