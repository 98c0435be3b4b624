#pragma once
// The desktop shell: native windows with web views, the page's bridge to the native side and the
// embedded front end served to it. Linux: GTK 3 + WebKitGTK (platform/linux/shell); a Windows
// build would fill the same interface.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.hpp"
#include "util/embedded_assets.hpp"
#include "platform/dialogs.hpp"
#include "util/json.hpp"
#include "util/json_strict.hpp"
#include "util/result.hpp"

namespace vexo::platform {

struct AppIdentity {
  std::string productName;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // path in the asset table
  int width = 800;
  int height = 600;
  int minWidth = 0;   // 0: no minimum
  int minHeight = 0;
  bool center = true;
  bool resizable = true;
  bool decorations = true;  // the system's title bar and frame
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool fileDrop = true;
};

// One call from a page: a command of the program, or a shell operation ("window.minimize").
struct BridgeCall {
  std::string window;  // the label of the calling window
  std::string name;
  json args;
  std::vector<DuplicateKey> repeatedKeys;  // keys that stand twice in the argument text
};

// Takes exactly one answer; callable from any thread.
using BridgeReply = std::function<void(Result<json>)>;
// Runs on the main thread for each call of a page.
using BridgeHandler = std::function<void(BridgeCall call, BridgeReply reply)>;

struct ShellConfig {
  AppIdentity identity;
  std::vector<WindowConfig> windows;  // created by run(), in this order
  AssetTable assets;
  std::vector<std::string> icons;  // PNG files, smallest first
};

class Shell : public AppHandle {
 public:
  // Creates the configured windows (once); run() does it when it has not been done.
  virtual Status open_windows() = 0;
  // Runs the event loop on the calling thread until the last window has closed (or quit()).
  virtual Status run() = 0;
  virtual void quit() = 0;

  // Runs `task` on the main thread; callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // The window operations a page may ask for its own window (main thread).
  virtual Status minimize_window(std::string_view label) = 0;
  virtual Status start_dragging(std::string_view label) = 0;
  virtual Status toggle_maximize(std::string_view label) = 0;
  // Read-only facts of a window: {"title","visible","focused","decorated","resizable","maximized",
  // "minimized","fullscreen","innerSize":{width,height},"scaleFactor"}.
  virtual Result<json> window_state(std::string_view label) = 0;

  virtual Dialogs& dialogs() = 0;
  // The web engine and its version, e.g. "WebKitGTK 2.50.6".
  virtual std::string engine_version() const = 0;
};

// Settles what the shell needs of the process before its first thread starts: the program's entry
// calls it first thing, on the main thread.
void prepare_shell_process();

// The shell of this system. The handler receives every page call of the configured windows.
Result<std::unique_ptr<Shell>> create_shell(ShellConfig config, BridgeHandler handler);

}  // namespace vexo::platform
