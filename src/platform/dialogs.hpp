#pragma once
// Native file dialogs, as the page asks for them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> defaultPath;  // a file name, or a path whose folder is shown
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  std::optional<std::string> okLabel;
};

// The chosen paths; empty when the player cancelled.
using OpenDialogAnswer = std::function<void(Result<std::vector<std::string>>)>;
// The chosen path; absent when the player cancelled.
using SaveDialogAnswer = std::function<void(Result<std::optional<std::string>>)>;
// True when the player confirmed the message.
using MessageDialogAnswer = std::function<void(Result<bool>)>;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog above the window `parent` and answers on the main thread when it closes.
  virtual void open_file(std::string_view parent, const OpenDialogOptions& options, OpenDialogAnswer answer) = 0;
  virtual void save_file(std::string_view parent, const SaveDialogOptions& options, SaveDialogAnswer answer) = 0;
  virtual void message(std::string_view parent, const MessageDialogOptions& options, MessageDialogAnswer answer) = 0;
};

}  // namespace vexo::platform
