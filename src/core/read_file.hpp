#pragma once
// Reads a whole file without exceptions; nothing when it cannot be opened or read (a folder
// standing at the path included).
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::core {

std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// The rest of an open file, which stays open.
std::optional<std::string> read_whole_file(int fd);

}  // namespace vexo::core
