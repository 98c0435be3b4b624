#pragma once
// One file from an address to its place, checked against its SHA-1 (and its size, when known) on
// the way, through the one finish of every download (net/download_sink.hpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/http_session.hpp"
#include "util/deferred_flush.hpp"
#include "util/result.hpp"

namespace vexo::mods {

// The body streams to a temporary sibling, hashed as it arrives, which is renamed over the target
// only once the digest matches: a failed download never leaves a partial jar behind (nor destroys
// the file it was meant to replace). A body longer than `size` ends there and fails. The session
// keeps its connection for the caller's next request.
//
// The file is flushed to the disk, and its folder, before this answers: a flush that fails fails
// the call, so nothing is recorded for a file that may not be on the disk.
Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                std::optional<std::uint64_t> size = std::nullopt);
// The same for one of many files: the new file is handed to `flush`, to reach the disk with the
// caller's other files; the caller's `flush.run()` tells whether they did.
Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                DeferredFlush& flush, std::optional<std::uint64_t> size = std::nullopt);

}  // namespace vexo::mods
