/*
 * Computes SHA-1 and SHA-256 with OpenSSL's EVP interface and writes them as lower-case
 * hexadecimal. Digests are made in one call for a byte string, for a whole file read in 64 KiB
 * pieces, or piece by piece through DigestStream, whose State owns one EVP context set up at
 * construction and finished by `hex`.
 */
#include "util/digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include "util/unicode.hpp"

namespace vexo {
namespace {

// 64 << 10 is 65,536 bytes per read.
constexpr std::size_t kReadSize = 64 << 10;

std::string to_hex(const unsigned char* data, unsigned size) {
  static const char* hex = "0123456789abcdef";
  // Two characters per byte, so a 20-byte SHA-1 gives 40 characters and a 32-byte SHA-256 gives
  // 64.
  std::string out(size * 2, '0');
  for (unsigned i = 0; i < size; ++i) {
    // The high nibble comes first, so the byte 0xA5 becomes "a5".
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), md, nullptr);
  // Reads this large bypass the stream's own buffer: one system call per piece.
  auto buffer = std::make_unique<char[]>(kReadSize);
  // The loop also runs for the final short piece: `read` fails at the end of the file, but
  // `gcount` still holds the bytes it got, so a 100,000-byte file is hashed as 65,536 and then
  // 34,464 bytes.
  while (in.read(buffer.get(), kReadSize) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(in.gcount()));
    // End of file stops the loop after that short piece, because a further read would give
    // nothing.
    if (in.eof()) break;
  }
  // A read error sets the bad bit, unlike reaching the end of the file, and then no partial digest
  // is returned.
  if (in.bad()) return std::nullopt;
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

struct DigestStream::State {
  explicit State(DigestKind kind) : ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    // Any kind other than Sha1 selects SHA-256.
    EVP_DigestInit_ex(ctx.get(), kind == DigestKind::Sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
  }
  Context ctx;
};

DigestStream::DigestStream(DigestKind kind) : state_(std::make_unique<State>(kind)) {}
DigestStream::~DigestStream() = default;

void DigestStream::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()); }

std::string DigestStream::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(state_->ctx.get(), out, &size);
  return to_hex(out, size);
}

// This lets an expected digest written in upper case match the lower-case output of `to_hex`.
bool digest_equals(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

}  // namespace vexo
