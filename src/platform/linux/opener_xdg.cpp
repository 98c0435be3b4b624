// xdg-open through the shared system-handler start: the target is a single argument, never
// parsed by a shell.
#include <string>

#include "platform/linux/system_handler.hpp"
#include "platform/opener.hpp"

namespace vexo::platform {

Status open_with_system(std::string_view target) {
  if (target.empty()) return fail("nothing to open");
  // xdg-open would read a leading "-" as an option of its own.
  if (target.starts_with('-')) return fail("cannot open \"" + std::string(target) + "\"");
  if (auto started = linux_desktop::start_system_handler(std::string(target)); !started)
    return fail("xdg-open: " + started.error());
  return {};
}

}  // namespace vexo::platform
