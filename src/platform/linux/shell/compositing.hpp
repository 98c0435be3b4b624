#pragma once
// Whether the web views composite their layers on the GPU. With a GPU it gives smooth
// transitions for little memory; where OpenGL runs on the CPU (Mesa's llvmpipe on Xvfb, a VM
// without a virtual GPU, a remote X display) the software compositor costs more than a
// second before the first paint and over 150 MB, and painting without it shows the same page
// but for CSS backdrop blur (the dialogs' overlay, the toast), which WebKit draws only when it
// composites. The choice goes to WebKit as the views' hardware-acceleration policy.
#include <string>

namespace vexo::platform::gtk {

enum class Compositing { Accelerated, Software };

// What the choice is made from; every text as found in the environment ("" when unset).
struct RenderFacts {
  bool render_node = false;       // a GPU render node (/dev/dri/renderD*) this user may open
  std::string always_software;    // LIBGL_ALWAYS_SOFTWARE
  std::string gallium_driver;     // GALLIUM_DRIVER
};

Compositing choose_compositing(const RenderFacts& facts);

// The facts of this process and machine.
RenderFacts current_render_facts();

}  // namespace vexo::platform::gtk
