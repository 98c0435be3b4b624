#include "launch/unicode_trim.hpp"

#include <cstddef>
#include <cstdint>

namespace vexo::launch {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `i`; `len` is its byte length (1 for a stray byte).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

}  // namespace

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 1;
    if (!is_white_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  // Walk forward remembering where the last non-white code point ends.
  std::size_t end = begin, i = begin;
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = decode_at(text, i, len);
    i += len;
    if (!is_white_space(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace vexo::launch
