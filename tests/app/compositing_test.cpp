// The choice between GPU and software compositing of the web views.
#include <gtest/gtest.h>

#include "platform/linux/shell/compositing.hpp"

namespace {

using vexo::platform::gtk::choose_compositing;
using vexo::platform::gtk::Compositing;
using vexo::platform::gtk::RenderFacts;

TEST(Compositing, FollowsTheGpuUnlessOpenGlRunsOnTheCpu) {
  struct Case {
    const char* what;
    RenderFacts facts;
    Compositing expected;
  };
  const Case cases[] = {
      {"a desktop with a GPU", {true, "", ""}, Compositing::Accelerated},
      {"no render node (Xvfb, a VM without a virtual GPU)", {false, "", ""}, Compositing::Software},
      {"Mesa told to render on the CPU", {true, "1", ""}, Compositing::Software},
      {"the same in words", {true, "true", ""}, Compositing::Software},
      {"Mesa's switch off", {true, "0", ""}, Compositing::Accelerated},
      {"Mesa's switch with a value it does not read as true", {true, "false", ""}, Compositing::Accelerated},
      {"llvmpipe chosen", {true, "", "llvmpipe"}, Compositing::Software},
      {"softpipe chosen", {true, "", "softpipe"}, Compositing::Software},
      {"swr chosen", {true, "", "swr"}, Compositing::Software},
      {"a hardware Gallium driver chosen", {true, "", "radeonsi"}, Compositing::Accelerated},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_compositing(c.facts), c.expected) << c.what;
}

}  // namespace
