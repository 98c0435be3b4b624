#pragma once
// Native file dialogs, as the page asks for them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "mrpack"
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

// The chosen paths; empty when the player cancelled.
using OpenDialogAnswer = std::function<void(Result<std::vector<std::string>>)>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog above the window `parent` and answers on the main thread when it closes.
  virtual void open_file(std::string_view parent, const OpenDialogOptions& options, OpenDialogAnswer answer) = 0;
};

// Reads the page's options: {title?, filters?: [{name, extensions: [..]}], multiple?, directory?}.
Result<OpenDialogOptions> read_open_dialog_options(const json& args);

// A glob for one extension that matches it in any letter case: "mrpack" -> "*.[mM][rR]...".
std::string extension_glob(std::string_view extension);

}  // namespace vexo::platform
