#pragma once
// The one rule for text to and from paths: the program's text is UTF-8, whatever the system
// keeps (bytes on Linux, UTF-16 on Windows), so a Cyrillic user or build name survives both ways.
#include <filesystem>
#include <string>
#include <string_view>

namespace vexo {

// Text that is not valid UTF-8 keeps its bytes on Linux and has them replaced by U+FFFD where
// the system's names are UTF-16.
std::filesystem::path path_from_utf8(std::string_view text);
// The path's own bytes on Linux (not checked), UTF-8 of its UTF-16 on Windows, where a lone
// surrogate becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vexo
