/*
 * Converts bytes to and from standard padded base64 through OpenSSL's block coders, sizing each
 * output ahead and trimming it to the length the coder reports.
 */
#include "util/base64.hpp"

#include <openssl/evp.h>

namespace vexo {

std::string base64_encode(std::span<const unsigned char> bytes) {
  // Four characters for every started group of three bytes: 5 bytes take 4 * ((5 + 2) / 3) = 8,
  // and an empty span takes none.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding as bytes.
  std::size_t padding = 0;
  // "==" is tested first because a text ending in "==" also ends in "="; 8 characters with "=="
  // fill 6 bytes and keep 4.
  if (text.ends_with("==")) padding = 2;
  else if (text.ends_with("=")) padding = 1;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace vexo
