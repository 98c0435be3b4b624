#include "platform/executable.hpp"

namespace vexo::platform {

// Windows has no execute bit: any regular file may be started (CreateProcessW decides by its
// contents). Links are followed.
bool is_executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace vexo::platform
