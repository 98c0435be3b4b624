#pragma once
// GTK's file filters match names by glob, in exact letter case.
#include <string>
#include <string_view>

namespace vexo::platform::gtk {

// A glob for one extension that matches it in any letter case: "mrpack" -> "*.[mM][rR]...".
std::string extension_glob(std::string_view extension);

}  // namespace vexo::platform::gtk
