/*
 * Chooses between GPU and software compositing for the web views. current_render_facts gathers
 * whether a render node under /dev/dri can be opened for reading and writing, along with two Mesa
 * variables. choose_compositing picks software when LIBGL_ALWAYS_SOFTWARE is on, when
 * GALLIUM_DRIVER names a CPU renderer, or when no usable node exists.
 */
#include "platform/linux/shell/compositing.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vexo::platform::gtk {
namespace {

// Mesa's reading of a boolean variable.
bool is_on(const std::string& value) { return value == "1" || value == "true" || value == "yes"; }

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A missing or unreadable /dev/dri sets ec and leaves the loop empty, giving false; the first
// renderD entry the user may both read and write settles it as true.
bool usable_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    if (access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

Compositing choose_compositing(const RenderFacts& facts) {
  if (is_on(facts.always_software)) return Compositing::Software;
  // llvmpipe, softpipe and swr are Mesa's CPU renderers, so these drivers count as software even
  // when a render node exists.
  if (facts.gallium_driver == "llvmpipe" || facts.gallium_driver == "softpipe" || facts.gallium_driver == "swr")
    return Compositing::Software;
  return facts.render_node ? Compositing::Accelerated : Compositing::Software;
}

RenderFacts current_render_facts() {
  return RenderFacts{
      .render_node = usable_render_node(),
      .always_software = env("LIBGL_ALWAYS_SOFTWARE"),
      .gallium_driver = env("GALLIUM_DRIVER"),
  };
}

}  // namespace vexo::platform::gtk
