#include "net/download_steps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/atomic_file.hpp"
#include "util/digest.hpp"

namespace vexo::net {
namespace {

bool has_digest(const std::optional<std::string>& sha1) { return sha1 && !sha1->empty(); }

Status write_all(const std::filesystem::path& file, std::string_view bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error_text(errno));
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return fail(os_error_text(error));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace

bool present_file_acceptable(const std::filesystem::path& path, const std::optional<std::string>& sha1) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  if (!has_digest(sha1)) return true;
  auto actual = file_sha1_hex(path);
  return actual && digest_equals(*actual, *sha1);
}

Status store_body(const std::string& url, const std::filesystem::path& path, const std::optional<std::string>& sha1,
                  std::string_view body) {
  if (has_digest(sha1)) {
    std::string actual = sha1_hex(body);
    if (!digest_equals(actual, *sha1)) return fail(digest_failure(url, *sha1, actual));
  }
  if (auto written = write_via_temporary(path, body); !written) return fail(write_failure(path, written.error()));
  return {};
}

Status write_via_temporary(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = temporary_sibling(path);
  if (auto written = write_all(temporary, bytes); !written) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return written;
  }
  return commit_file(temporary, path);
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
  return "Write " + path.string() + ": " + os_text;
}
std::string digest_failure(const std::string& url, std::string_view expected, std::string_view received) {
  return "SHA1 " + url + ": expected " + std::string(expected) + ", received " + std::string(received);
}

}  // namespace vexo::net
