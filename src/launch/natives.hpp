#pragma once
// Unpacks the Windows DLLs of the native library jars, flat, into the version's natives folder.
#include <filesystem>
#include <vector>

#include "net/download.hpp"

namespace vexo::launch {

// For every item marked `extract`, in order: each entry ending in ".dll" outside META-INF lands
// under its bare file name; a present file is never replaced. Never fails: whatever cannot be read
// or written is passed over.
void extract_natives(const std::vector<net::DownloadItem>& items, const std::filesystem::path& natives_dir);

}  // namespace vexo::launch
