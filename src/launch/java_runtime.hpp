#pragma once
// The Java 21 runtime kept inside the game folder: found, or downloaded from Adoptium (Temurin 21
// JRE for Windows x64) and unpacked.
#include <filesystem>
#include <optional>

#include "net/http_client.hpp"
#include "platform/app_handle.hpp"
#include "util/result.hpp"

namespace vexo::launch {

// game folder / "runtime" / "java-21"
std::filesystem::path runtime_dir(const std::filesystem::path& game_folder);

// The runtime's Java program: some entry / "bin" / "javaw.exe" or "java.exe" in listing order,
// then the runtime folder's own "bin" / "javaw.exe". Reads the file system only.
std::optional<std::filesystem::path> find_java(const std::filesystem::path& game_folder);

// `find_java`, or download and unpack the runtime first (progress 14 and 20).
Result<std::filesystem::path> ensure_java_runtime(const std::filesystem::path& game_folder,
                                                  platform::AppHandle& app, const net::HttpClient& client);

// Writes every entry of a runtime archive under `folder`; entries whose names would land outside
// it are passed over. The first entry that cannot be read or written ends it with its text.
Status unpack_runtime_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace vexo::launch
