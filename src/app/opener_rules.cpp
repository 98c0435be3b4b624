/*
 * Decides from the scheme before the first colon whether an address may be handed to the system.
 */
#include "app/opener_rules.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace vexo::app {

bool is_openable_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon + 1 >= url.size()) return false;
  const std::string_view scheme = url.substr(0, colon);
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  if (ascii_iequals(scheme, "mailto")) return true;
  if (!ascii_iequals(scheme, "http") && !ascii_iequals(scheme, "https")) return false;
  std::string_view rest = url.substr(colon + 1);
  return rest.starts_with("//") && rest.size() > 2;
}

}  // namespace vexo::app
