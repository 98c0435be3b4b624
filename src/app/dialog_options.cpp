/*
 * Turns the JSON options a page sends with a dialog call into the shell's open, save and message
 * dialog requests. Each public reader checks that it got an object, then fills fields through
 * read_text, read_flag and read_filters. These helpers treat a missing or null key as unset and
 * fail on a value of the wrong type. The first failing field ends the read and its error is passed
 * up unchanged, so no partly filled options are returned.
 */
#include "app/dialog_options.hpp"

namespace vexo::app {
namespace {

using platform::FileFilter;
using platform::MessageDialogOptions;
using platform::MessageKind;
using platform::OpenDialogOptions;
using platform::SaveDialogOptions;

// Gives one of three outcomes: no value when the key is absent or null, the boolean, or a failure
// naming the key when it holds any other type, such as the string "true".
Result<std::optional<bool>> read_flag(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return fail(std::string("dialog option `") + key + "` must be true or false");
  return std::optional<bool>(it->get<bool>());
}

Result<std::optional<std::string>> read_text(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("dialog option `") + key + "` must be a text");
  return std::optional<std::string>(it->get<std::string>());
}

// An absent or null `filters` gives an empty list; a single malformed entry fails the whole list
// rather than being skipped.
Result<std::vector<FileFilter>> read_filters(const json& args) {
  std::vector<FileFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return filters;
  if (!it->is_array()) return fail("dialog option `filters` must be a list");
  for (const auto& item : *it) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
        !item["extensions"].is_array())
      return fail("each dialog filter needs a `name` text and an `extensions` list");
    FileFilter filter{item["name"].get<std::string>(), {}};
    for (const auto& ext : item["extensions"]) {
      if (!ext.is_string()) return fail("dialog filter extensions must be texts");
      std::string text = ext.get<std::string>();
      // Only one leading dot is dropped, so ".png" and "png" both store "png" while "..png" keeps
      // ".png". Text that is empty after this, such as ".", or that contains a slash is refused,
      // and the message quotes the extension as sent.
      if (text.starts_with('.')) text.erase(0, 1);
      if (text.empty() || text.find('/') != std::string::npos)
        return fail("dialog filter extension \"" + ext.get<std::string>() + "\" is not a file extension");
      filter.extensions.push_back(std::move(text));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

Result<SaveDialogOptions> read_save_dialog_options(const json& args) {
  // Null arguments give a save dialog with every option at its default; the message dialog, unlike
  // this one and the open dialog, requires an object.
  if (args.is_null()) return SaveDialogOptions{};
  if (!args.is_object()) return fail("dialog options must be an object");
  SaveDialogOptions options;
  auto title = read_text(args, "title");
  if (!title) return std::unexpected(title.error());
  options.title = *title;
  auto path = read_text(args, "defaultPath");
  if (!path) return std::unexpected(path.error());
  options.defaultPath = *path;
  auto filters = read_filters(args);
  if (!filters) return std::unexpected(filters.error());
  options.filters = std::move(*filters);
  return options;
}

Result<MessageDialogOptions> read_message_dialog_options(const json& args) {
  if (!args.is_object()) return fail("dialog options must be an object");
  MessageDialogOptions options;
  auto message = read_text(args, "message");
  if (!message) return std::unexpected(message.error());
  // `message` is the one required field: read_text accepts an absent key, so this check turns an
  // unset message into an error.
  if (!*message) return fail("dialog option `message` must be a text");
  options.message = **message;
  auto title = read_text(args, "title");
  if (!title) return std::unexpected(title.error());
  options.title = *title;
  auto ok = read_text(args, "okLabel");
  if (!ok) return std::unexpected(ok.error());
  options.okLabel = *ok;
  auto kind = read_text(args, "kind");
  if (!kind) return std::unexpected(kind.error());
  // A missing kind means Info. The match is exact, so "Warning" is refused.
  if (!*kind || **kind == "info") options.kind = MessageKind::Info;
  else if (**kind == "warning") options.kind = MessageKind::Warning;
  else if (**kind == "error") options.kind = MessageKind::Error;
  else return fail("dialog option `kind` must be \"info\", \"warning\" or \"error\"");
  return options;
}

Result<OpenDialogOptions> read_open_dialog_options(const json& args) {
  if (args.is_null()) return OpenDialogOptions{};
  if (!args.is_object()) return fail("dialog options must be an object");
  OpenDialogOptions options;
  auto title = read_text(args, "title");
  if (!title) return std::unexpected(title.error());
  options.title = *title;
  // Both flags go through one read: each pair points at the member it fills, and an unset flag
  // becomes false.
  for (auto [key, target] : {std::pair{"multiple", &options.multiple}, std::pair{"directory", &options.directory}}) {
    auto flag = read_flag(args, key);
    if (!flag) return std::unexpected(flag.error());
    *target = flag->value_or(false);
  }
  auto filters = read_filters(args);
  if (!filters) return std::unexpected(filters.error());
  options.filters = std::move(*filters);
  return options;
}

}  // namespace vexo::app
