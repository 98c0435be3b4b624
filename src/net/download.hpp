#pragma once
// Fetching files for an installation: one file unless a present one is good enough, and batches
// with a bounded number of transfers in flight.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "util/result.hpp"

namespace vexo::net {

struct DownloadItem {
  std::string url;
  std::filesystem::path path;
  std::optional<std::string> sha1;  // expected digest in either letter case; absent or empty: none known
  bool extract = false;             // a jar of native libraries, unpacked after the batch
  std::optional<std::uint64_t> size;  // the file's length when known: a longer body is refused
};

// Succeeds at once when the file is present and either no digest is known or its digest matches;
// otherwise fetches the url with the client's options (time-outs, redirects), streams the body to
// a temporary file beside `path` while hashing it, and puts it in place once the digest matches.
// A body longer than a known `size` ends the transfer there and fails with the size text,
// whatever its digest. The finish itself is net/download_sink.hpp.
Status download_file(const HttpClient& client, const std::string& url, const std::filesystem::path& path,
                     const std::optional<std::string>& sha1, std::optional<std::uint64_t> size = std::nullopt);

// Runs every item once, at most `limit` unfinished at any moment, started in list order. The
// outcomes come in the order in which the downloads ended. One failure stops nothing.
std::vector<Status> download_all(const HttpClient& client, const std::vector<DownloadItem>& items,
                                 std::size_t limit);

}  // namespace vexo::net
