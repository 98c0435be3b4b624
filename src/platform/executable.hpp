#pragma once
// Whether a path names a program this system can start.
#include <filesystem>

namespace vexo::platform {

// A regular file (links followed) that the current user may execute.
bool is_executable_file(const std::filesystem::path& path);

}  // namespace vexo::platform
