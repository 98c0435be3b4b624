// The choice between GPU and software compositing of the web views, and what the start-up
// leaves of it in the process environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/shell/compositing.hpp"
#include "platform/shell.hpp"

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

namespace {

// Runs in a process of its own, started afresh for the death test, so that no other thread runs
// when the environment changes, as at the launcher's start.
[[noreturn]] void prepare_and_report(const char* player_gdk_gl) {
  unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  if (player_gdk_gl) setenv("GDK_GL", player_gdk_gl, 1);
  else unsetenv("GDK_GL");
  const bool software = choose_compositing(vexo::platform::gtk::current_render_facts()) == Compositing::Software;
  vexo::platform::prepare_shell_process();
  const char* gdk_gl = std::getenv("GDK_GL");
  std::string expected = player_gdk_gl ? player_gdk_gl : software ? "disable" : "";
  bool ok = std::getenv("__EGL_VENDOR_LIBRARY_DIRS") == nullptr && std::string(gdk_gl ? gdk_gl : "") == expected &&
            (gdk_gl != nullptr) == (player_gdk_gl != nullptr || software);
  std::fprintf(stderr, "GDK_GL=%s EGL=%s\n", gdk_gl ? gdk_gl : "(unset)",
               std::getenv("__EGL_VENDOR_LIBRARY_DIRS") ? std::getenv("__EGL_VENDOR_LIBRARY_DIRS") : "(unset)");
  std::_Exit(ok ? 0 : 1);
}

TEST(ShellProcess, LeavesNoEglVariableBehindAndKeepsThePlayersGdkSetting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(prepare_and_report(nullptr), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(prepare_and_report("gl"), ::testing::ExitedWithCode(0), "GDK_GL=gl ");
}

}  // namespace
