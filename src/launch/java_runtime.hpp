#pragma once
// The Java 21 runtime kept inside the game folder: found, or downloaded from Adoptium (the Temurin
// 21 JRE for the target system) and unpacked.
#include <filesystem>
#include <optional>

#include "net/http_client.hpp"
#include "platform/app_handle.hpp"
#include "platform/game_target.hpp"
#include "util/archive.hpp"
#include "util/result.hpp"

namespace vexo::launch {

// game folder / "runtime" / "java-21"
std::filesystem::path runtime_dir(const std::filesystem::path& game_folder);
// game folder / "runtime" / "java-21.staging": where a download is unpacked before it is moved
// into place whole.
std::filesystem::path runtime_staging_dir(const std::filesystem::path& game_folder);

// The runtime's Java program: some entry / "bin" / each of the target's programs in listing
// order, then the runtime folder's own "bin" / the first program. Only a regular file that can be
// executed counts. Reads the file system only.
std::optional<std::filesystem::path> find_java(const std::filesystem::path& game_folder,
                                               const platform::GameTarget& target);

// `find_java`, or download and unpack the runtime first (progress 14 and 20), holding the lock of
// the game folder's "runtime" folder so that two launchers install it once.
Result<std::filesystem::path> ensure_java_runtime(const std::filesystem::path& game_folder,
                                                  platform::AppHandle& app, const net::HttpClient& client,
                                                  const platform::GameTarget& target);

// Writes every entry of a runtime archive under `folder`, with its mode bits (setuid, setgid and
// sticky dropped). Entries whose names would land outside it, or that would be written through a
// symbolic link, are passed over; a symbolic link is made only when its target stays inside. The
// first entry that cannot be read or written ends it with its text.
Status unpack_runtime_archive(const std::filesystem::path& archive, ArchiveFormat format,
                              const std::filesystem::path& folder);

}  // namespace vexo::launch
