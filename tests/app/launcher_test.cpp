// The launcher itself under the display: it opens the window "main" at 1040 x 640 without
// system decorations, shows the embedded front end and ends when that window is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/embedded.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"

// Last: Xlib defines macros (Status, None, Bool) that clash with ordinary names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Reads the first 32-bit item of a window property. It returns nullopt when the property cannot be
// read, is absent, is empty or has another format. At most 16 items are requested.
std::optional<long> cardinal(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data)
    return std::nullopt;
  // value stays empty unless the property is in format 32 with at least one item, and format-32
  // data reaches Xlib clients as an array of long.
  std::optional<long> value;
  if (format == 32 && count > 0) value = reinterpret_cast<long*>(data)[0];
  XFree(data);
  return value;
}

// Reads up to 16 items of a 32-bit property. The result is empty on failure or when the property
// has another format.
std::vector<long> cardinals(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return values;
}

// Reads _NET_WM_NAME as UTF8_STRING, up to 256 32-bit units, which is 1024 bytes. The result is
// empty when the window has no such name.
std::string utf8_name(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// The viewable top-level window of process `pid` titled `title`.
std::optional<Window> find_window(Display* d, pid_t pid, const std::string& title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int count = 0;
  // Only direct children of the root are examined, in the stacking order XQueryTree returns.
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    // Windows that are not yet viewable are skipped, so a window that exists but is not yet mapped
    // keeps the caller waiting.
    if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // An unreadable _NET_WM_PID gives nullopt, which never equals a pid, so such windows are
    // skipped.
    if (cardinal(d, children[i], "_NET_WM_PID") != pid) continue;
    if (utf8_name(d, children[i]) == title) found = children[i];
  }
  // XQueryTree allocates the list of children, and it must be released with XFree.
  if (children) XFree(children);
  return found;
}

// Starts the real launcher on the test's display, finds its window, checks the window's size,
// decoration hints and minimum size, optionally waits for the page to paint, then closes the
// window the way a window manager does and expects a clean exit.
TEST(Launcher, OpensItsWindowShowsThePageAndEndsWhenItCloses) {
  // A null name makes Xlib use the DISPLAY variable, which the spawned launcher also inherits
  // through environ.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no display";
  vexo::fakes::TempDataHome home;

  std::string program = VEXO_LAUNCHER_PATH;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  // Passing environ unchanged gives the child the same display as this test.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

  std::optional<Window> window;
  // One 60-second deadline covers both the wait for the window and the wait for the page to paint
  // below.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // Each turn first checks that the child is still running: waitpid with WNOHANG returns 0 only
  // while it runs, so an early exit or a wait error fails at once instead of waiting out the
  // deadline.
  while (!(window = find_window(display, pid, "Vexorellium Launcher")) && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the launcher ended before its window showed";
    std::this_thread::sleep_for(50ms);
  }
  // Reached with no window only when the deadline passed.
  ASSERT_TRUE(window) << "no window \"Vexorellium Launcher\" appeared";

  // The X window holds the page (1040 x 640) and at most GTK's own thin frame around it.
  XWindowAttributes attributes;
  // These width and height values are reused below as the size of the screen capture.
  ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
  EXPECT_GE(attributes.width, 1040);
  // With the allowance of 12 on each side, the width must lie between 1040 and 1064 and the height
  // between 640 and 664.
  EXPECT_LE(attributes.width, 1040 + 2 * 12);
  EXPECT_GE(attributes.height, 640);
  EXPECT_LE(attributes.height, 640 + 2 * 12);
  // No system title bar or frame: the Motif hints ask the window manager for no decorations.
  auto motif = cardinals(display, *window, "_MOTIF_WM_HINTS");
  // The hint must hold at least the flags, functions and decorations fields, in that order.
  ASSERT_GE(motif.size(), 3u);
  // Bit 2 of the flags marks the decorations field as set, and a decorations value of 0 asks for
  // none.
  EXPECT_TRUE(motif[0] & 2) << "decorations are not set";
  EXPECT_EQ(motif[2], 0);
  // The minimum size the window manager is told.
  XSizeHints hints;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  // These are lower bounds only, so a larger minimum size also passes.
  EXPECT_GE(hints.min_width, 920);
  EXPECT_GE(hints.min_height, 580);

  // The embedded front end renders into it: a page on the dark background of the launcher.
  if (vexo::find_exact_asset(vexo_frontend_assets(), "/index.html")) {
    bool dark_page = false;
    while (!dark_page && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      // The whole window is captured on each try, and a failed capture, for example before the
      // window is drawn, simply waits for the next turn.
      XImage* image = XGetImage(display, *window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
      if (!image) continue;
      std::size_t dark = 0, total = 0;
      // Every eighth pixel is sampled in each direction, and total counts the samples: a 1040 x
      // 640 window gives 130 x 80 = 10400 samples, so at least 2600 of them must be dark.
      for (int y = 0; y < attributes.height; y += 8)
        for (int x = 0; x < attributes.width; x += 8, ++total) {
          unsigned long p = XGetPixel(image, x, y);
          // Red, green and blue are read from bits 16–23, 8–15 and 0–7 of the pixel value.
          int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
          // A pixel is dark when each channel is below 0x30, and pure black is left out, so an
          // all-black capture never counts as the page.
          if (r < 0x30 && g < 0x30 && b < 0x30 && (r | g | b) != 0) ++dark;
        }
      XDestroyImage(image);
      // The page counts as shown once at least a quarter of the samples are dark.
      dark_page = dark * 4 >= total;
    }
    EXPECT_TRUE(dark_page) << "the front end did not render";
  } else {
    std::printf("frontend/dist was not built: the page itself is not checked here\n");
  }

  // Closing the window as a window manager does ends the process.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = *window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the event goes to the client that created the window, which is the
  // launcher.
  XSendEvent(display, *window, False, NoEventMask, &close);
  // Xlib buffers requests, so without the flush the close request might never leave this process.
  XFlush(display);
  int status = -1;
  deadline = std::chrono::steady_clock::now() + 60s;
  // The loop polls every 50 ms. On timeout the child is killed and reaped before the test fails,
  // so no launcher outlives the test.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the launcher did not end when its window closed";
    }
    std::this_thread::sleep_for(50ms);
  }
  // Success needs a normal exit with status 0, not an exit by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  XCloseDisplay(display);
}

// Runs the launcher with no display variables and its standard error sent to a file, then expects
// status 1 and the shell's error text.
TEST(Launcher, WithoutADisplayItEndsWithTheShellsError) {
  vexo::fakes::TempDataHome home;
  vexo::fakes::TempDir dir;
  std::string log = (dir / "stderr.txt").string();
  std::string program = VEXO_LAUNCHER_PATH;
  char* argv[] = {program.data(), nullptr};
  std::vector<std::string> variables;
  // DISPLAY and WAYLAND_DISPLAY are removed so the child can reach neither an X nor a Wayland
  // display.
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("DISPLAY=") && !std::string_view(*e).starts_with("WAYLAND_DISPLAY="))
      variables.emplace_back(*e);
  // envp points into the strings held in variables, so variables must stay alive until posix_spawn
  // has returned.
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // File descriptor 2 of the child, its standard error, is opened on the log file and truncated,
  // so only this run's output is read back.
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  // This is a blocking wait, because without a display the launcher is expected to end by itself.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A fatal error ends the process at once with status 1: a text to read, not a crash.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string text = vexo::fakes::read_file(log);
  EXPECT_NE(text.find("error while running VexoLauncher: cannot open the display\n"), std::string::npos) << text;
}

}  // namespace
