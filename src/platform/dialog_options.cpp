/*
 * Turns the page's JSON dialog arguments into OpenDialogOptions, and builds case-insensitive glob
 * patterns from file extensions. read_open_dialog_options accepts null as all defaults. It checks
 * the type of each field that is present and fails with a text naming the first bad one. read_flag
 * handles the optional booleans for it. extension_glob does not depend on the parsing and works on
 * one extension at a time.
 */
#include <cctype>

#include "platform/dialogs.hpp"

namespace vexo::platform {
namespace {

// An absent or null key gives an empty optional, so the caller picks the default; any non-boolean
// value is an error rather than being coerced.
Result<std::optional<bool>> read_flag(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return fail(std::string("dialog option `") + key + "` must be true or false");
  return std::optional<bool>(it->get<bool>());
}

}  // namespace

Result<OpenDialogOptions> read_open_dialog_options(const json& args) {
  if (args.is_null()) return OpenDialogOptions{};
  if (!args.is_object()) return fail("dialog options must be an object");
  OpenDialogOptions options;
  if (auto it = args.find("title"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return fail("dialog option `title` must be a text");
    options.title = it->get<std::string>();
  }
  // Both flags fall back to false when absent or null, and the first bad one stops parsing with
  // read_flag's text.
  for (auto [key, target] : {std::pair{"multiple", &options.multiple}, std::pair{"directory", &options.directory}}) {
    auto flag = read_flag(args, key);
    if (!flag) return std::unexpected(flag.error());
    *target = flag->value_or(false);
  }
  if (auto it = args.find("filters"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return fail("dialog option `filters` must be a list");
    for (const auto& item : *it) {
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
          !item["extensions"].is_array())
        return fail("each dialog filter needs a `name` text and an `extensions` list");
      FileFilter filter{item["name"].get<std::string>(), {}};
      for (const auto& ext : item["extensions"]) {
        if (!ext.is_string()) return fail("dialog filter extensions must be texts");
        std::string text = ext.get<std::string>();
        // Only one leading dot is dropped, so ".mrpack" and "mrpack" are stored alike, while "..x"
        // keeps one dot; the error below quotes the value as the page gave it.
        if (text.starts_with('.')) text.erase(0, 1);
        if (text.empty() || text.find('/') != std::string::npos)
          return fail("dialog filter extension \"" + ext.get<std::string>() + "\" is not a file extension");
        filter.extensions.push_back(std::move(text));
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

// Each letter becomes a bracket pair of both cases, e.g. "Zip" gives "*.[zZ][iI][pP]". Any other
// character is copied as it stands, except the glob specials '*', '?', '[' and ']', which are
// bracketed to match literally, e.g. "a?" gives "*.[aA][?]".
std::string extension_glob(std::string_view extension) {
  std::string glob = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '*' && extension == "*") {
      glob += '*';
    } else if (c == '[' || c == ']' || c == '?' || c == '*') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace vexo::platform
