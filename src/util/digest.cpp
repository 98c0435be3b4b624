#include "util/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <memory>

namespace vexo {
namespace {

std::string to_hex(const unsigned char* data, unsigned size) {
  static const char* hex = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (unsigned i = 0; i < size; ++i) {
    out[2 * i] = hex[data[i] >> 4];
    out[2 * i + 1] = hex[data[i] & 15];
  }
  return out;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string digest_bytes(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  return to_hex(out, size);
}

std::optional<std::string> digest_file(const EVP_MD* md, const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), 1 << 20);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), out, &size);
  return to_hex(out, size);
}

}  // namespace

std::string sha1_hex(std::string_view bytes) { return digest_bytes(EVP_sha1(), bytes); }
std::string sha256_hex(std::string_view bytes) { return digest_bytes(EVP_sha256(), bytes); }
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path) { return digest_file(EVP_sha1(), path); }
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path) { return digest_file(EVP_sha256(), path); }

bool digest_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace vexo
