#pragma once
// Every file the launcher replaces goes through here: the bytes go to a temporary file beside
// the target, which is then renamed over it, so a reader never meets a half-written file.
#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace vexo {

// Creates missing parent folders. The error is the system's text. `sync` flushes the bytes to
// the disk before the rename; bulk downloads skip it, since the rename alone already keeps a
// half-written file from ever standing under the target's name.
Status replace_file(const std::filesystem::path& target, std::string_view bytes, bool sync = true);
// A unique temporary name beside `target` (same folder, so a rename stays on one file system).
std::filesystem::path temporary_sibling(const std::filesystem::path& target);
// Renames `temporary` over `target`; on failure the temporary file is removed.
Status commit_file(const std::filesystem::path& temporary, const std::filesystem::path& target);
// The system's error text in the form "{message} (os error {code})".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& error);

}  // namespace vexo
