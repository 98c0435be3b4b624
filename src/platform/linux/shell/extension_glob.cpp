/*
 * Builds a GTK filter glob that matches one extension in any letter case by bracketing each letter
 * with both of its cases, e.g. "Zip" -> "*.[zZ][iI][pP]".
 */
#include "platform/linux/shell/extension_glob.hpp"

#include <cctype>

namespace vexo::platform::gtk {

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

}  // namespace vexo::platform::gtk
