#pragma once
// One file from an address to its place, checked against its SHA-1 on the way.
#include <filesystem>
#include <optional>
#include <string>

#include "net/file_sink.hpp"
#include "net/http_session.hpp"
#include "util/result.hpp"

namespace vexo::mods {

// The body streams to a temporary sibling, hashed as it arrives, which is renamed over the target
// only once the digest matches: a failed download never leaves a partial jar behind (nor destroys
// the file it was meant to replace). The session keeps its connection for the caller's next
// request; the new file is handed to `flush`, to reach the disk with the caller's other files.
Status download_with_sha1_check(net::HttpSession& session, const std::string& url,
                                const std::filesystem::path& target, const std::optional<std::string>& expectedSha1,
                                net::DeferredFlush& flush);

}  // namespace vexo::mods
