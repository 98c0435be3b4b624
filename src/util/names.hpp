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
// A relative path read with "/" and "\" as separators (a library path, an archive entry's
// stored name) that stays inside the folder it is joined to: not absolute (no leading separator,
// no drive letter and colon), no ".." climbing above its start, no NUL byte. The empty path is
// the folder itself.
bool relative_path_is_safe(std::string_view path);
// A part of the path, read with "/" and "\" as separators, is exactly "..".
bool has_parent_part(std::string_view path);

}  // namespace vexo
