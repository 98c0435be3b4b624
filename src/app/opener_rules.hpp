#pragma once
// Which addresses the page may have the system open.
#include <string_view>

namespace vexo::app {

// True for the addresses the page may open: http, https and mailto, with something after the
// scheme. Anything else (file:, javascript:, a bare path, text starting with "-") is refused.
bool is_openable_url(std::string_view url);

}  // namespace vexo::app
