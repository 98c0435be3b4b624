#include <algorithm>
#include <cctype>

#include "platform/opener.hpp"

namespace vexo::platform {

bool is_openable_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon + 1 >= url.size()) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  if (scheme == "mailto") return true;
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  return rest.starts_with("//") && rest.size() > 2;
}

}  // namespace vexo::platform
