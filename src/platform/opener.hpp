#pragma once
// Opening a file, a folder or an address with the program the desktop has chosen for it.
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::platform {

// Starts the system's handler for the target (a path or an address) and returns without waiting
// for it. The target reaches the handler as one argument; no shell is involved.
Status open_with_system(std::string_view target);

// True for the addresses the page may open: http, https and mailto, with something after the
// scheme. Anything else (file:, javascript:, a bare path, text starting with "-") is refused.
bool is_openable_url(std::string_view url);

}  // namespace vexo::platform
