#pragma once
// Unpacks the target's native libraries from the native library jars, flat, into the version's
// natives folder.
#include <filesystem>
#include <vector>

#include "net/download.hpp"
#include "platform/game_target.hpp"

namespace vexo::launch {

// For every item marked `extract`, in order: each entry whose stored name ends with the target's
// native file suffix, outside META-INF, lands under its bare file name; a present file is never
// replaced. Never fails: whatever cannot be read or written is passed over.
void extract_natives(const std::vector<net::DownloadItem>& items, const std::filesystem::path& natives_dir,
                     const platform::GameTarget& target);

}  // namespace vexo::launch
