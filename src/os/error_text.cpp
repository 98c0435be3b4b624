/*
 * Turns a std::error_code into the system's text, mapping errno codes to the system's numbering
 * first.
 */
#include "os/error_text.hpp"

namespace vexo::os {

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category()) return os_error_text(error.value());
  if (error.category() == std::generic_category()) return os_error_text(from_errno(error.value()));
  return error.message();
}

}  // namespace vexo::os
