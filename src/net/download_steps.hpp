#pragma once
// The steps of one download that do not touch the network, shared by the batch driver.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::net {

// An expected digest is known: present and not empty.
bool has_digest(const std::optional<std::string>& sha1);

// True when the file at `path` may stay: something exists there and either no digest is known or
// the file's digest matches.
bool present_file_acceptable(const std::filesystem::path& path, const std::optional<std::string>& sha1);


// The failure texts of a download.
std::string send_failure(const std::string& url, const std::string& client_text);    // "Download {url}: {e}"
std::string status_failure(const std::string& url, const std::string& client_text);  // "HTTP {url}: {e}"
std::string read_failure(const std::string& url, const std::string& client_text);    // "Read {url}: {e}"
std::string write_failure(const std::filesystem::path& path, const std::string& os_text);  // "Write {path}: {e}"
std::string digest_failure(const std::string& url, std::string_view expected, std::string_view received);
// A body longer than the file's known size, when no digest is known to name instead.
std::string size_failure(const std::string& url, std::uint64_t size);

}  // namespace vexo::net
