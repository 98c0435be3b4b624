/*
 * Decides whether a file already present may stay, and words each download failure as a prefix
 * word, the url or path, and the detail. The presence test hashes the file only when a digest is
 * known.
 */
#include "net/download_steps.hpp"

#include "util/digest.hpp"
#include "util/utf8_path.hpp"

namespace vexo::net {

// An empty string counts the same as no digest.
bool has_digest(const std::optional<std::string>& sha1) { return sha1 && !sha1->empty(); }

bool present_file_acceptable(const std::filesystem::path& path, const std::optional<std::string>& sha1) {
  if (!has_digest(sha1)) {
    std::error_code ec;
    // The error_code form does not throw; an error reads as absent, so the file is fetched.
    return std::filesystem::exists(path, ec);
  }
  // A file that cannot be opened is missing or unreadable, and either way fetched again: no
  // separate presence test.
  auto actual = file_sha1_hex(path);
  return actual && digest_equals(*actual, *sha1);
}

std::string send_failure(const std::string& url, const std::string& client_text) {
  return "Download " + url + ": " + client_text;
}
std::string status_failure(const std::string& url, const std::string& client_text) {
  return "HTTP " + url + ": " + client_text;
}
std::string read_failure(const std::string& url, const std::string& client_text) {
  return "Read " + url + ": " + client_text;
}
std::string write_failure(const std::filesystem::path& path, const std::string& os_text) {
  // The path goes through path_to_utf8 so that non-ASCII names appear intact in the text.
  return "Write " + path_to_utf8(path) + ": " + os_text;
}
std::string digest_failure(const std::string& url, std::string_view expected, std::string_view received) {
  return "SHA1 " + url + ": expected " + std::string(expected) + ", received " + std::string(received);
}

// For example, url "u" and size 1024 give "Size u: expected 1024 bytes, received more".
std::string size_failure(const std::string& url, std::uint64_t size) {
  return "Size " + url + ": expected " + std::to_string(size) + " bytes, received more";
}

}  // namespace vexo::net
