#include "util/names.hpp"

namespace vexo {

bool holds_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
         !holds_nul(name);
}

}  // namespace vexo
