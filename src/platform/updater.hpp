#pragma once
// The system's part of the self-update: the package's file beside the program and the
// replacement of the installed program. The rules (versions, feed, signatures) are the
// updater's own, in app/update/.
#include <filesystem>

#include "util/atomic_file.hpp"
#include "util/result.hpp"

namespace vexo::platform {

// The new program while it is downloaded and checked: a temporary file beside the program
// (created exclusively and without following a link; only its owner may run or read it until
// it is installed), removed unless it is installed.
Result<FileReplacement> package_file_beside(const std::filesystem::path& program);

// Replaces the program file `target` by `package` in one rename, keeping its permission bits:
// the package is flushed to the disk and closed (both checked) before the rename, and the
// folder is flushed after it.
Status install_executable(const std::filesystem::path& target, FileReplacement package);

// The file of the running program. Read it once, at start-up: after an install the old path
// names the new file, while /proc/self/exe then points at the replaced one.
Result<std::filesystem::path> running_executable();

}  // namespace vexo::platform
