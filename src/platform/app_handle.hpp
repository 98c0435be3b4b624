#pragma once
// What the back end may ask of the desktop shell. Launch and sign-in take it as a parameter so
// that tests pass a recording fake; the development host passes one without windows.
#include <functional>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::platform {

struct WebWindowOptions {
  std::string label;
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  bool center = true;
};

enum class WindowEvent { CloseRequested, Destroyed, Focused, Blurred };

// Called on the main thread before the window navigates; true allows the navigation.
using NavigationHandler = std::function<bool(const std::string& url)>;
// Called on the main thread for each event of the window.
using WindowEventHandler = std::function<void(WindowEvent)>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event to every page; callable from any thread.
  virtual Status emit(std::string_view event, const json& payload) = 0;

  virtual bool has_window(std::string_view label) = 0;
  virtual Status hide_window(std::string_view label) = 0;
  virtual Status show_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  virtual Status close_window(std::string_view label) = 0;
  // Builds a web-view window; the handlers run on the main thread. Callable from any thread.
  virtual Status open_web_window(const WebWindowOptions& options, NavigationHandler on_navigation,
                                 WindowEventHandler on_event) = 0;
};

}  // namespace vexo::platform
