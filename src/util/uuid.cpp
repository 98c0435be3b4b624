/*
 * Builds a name-based UUID. It hashes the fixed namespace bytes, then "OfflinePlayer:", then the
 * name, with MD5 through OpenSSL's EVP interface. It then sets the version and variant bits and
 * prints the 16 digest bytes as lower-case hex in 8-4-4-4-12 groups.
 */
#include "util/uuid.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <string>

namespace vexo {
namespace {

// 6ba7b812-9dad-11d1-80b4-00c04fd430c8
constexpr std::array<unsigned char, 16> kOidNamespace{0x6b, 0xa7, 0xb8, 0x12, 0x9d, 0xad, 0x11, 0xd1,
                                                      0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

}  // namespace

std::string offline_uuid(std::string_view name) {
  std::string input(reinterpret_cast<const char*>(kOidNamespace.data()), kOidNamespace.size());
  input += "OfflinePlayer:";
  input += name;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // MD5 yields 16 bytes, the only ones read below.
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);

  // The high nibble becomes 3 and the low nibble is kept. Below, byte 8 keeps six bits and gets 10
  // as its top two.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x30);  // version 3
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);  // RFC 4122 variant

  std::string out;
  out.reserve(36);
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 split the bytes 4-2-2-2-6, which is 8-4-4-4-12 in hex.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

}  // namespace vexo
