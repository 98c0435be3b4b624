#pragma once
// Names and relative paths that the launcher joins to a folder. The system's calls take a path
// as a C string, so a NUL byte would cut it short and name another file; no real name holds one.
#include <string_view>

namespace vexo {

// The text holds a NUL byte, so it names no file.
bool holds_nul(std::string_view name);
// Non-empty, neither "." nor "..", without "/", "\", ":" or a NUL byte: one entry directly in a
// folder.
bool is_plain_name(std::string_view name);

}  // namespace vexo
