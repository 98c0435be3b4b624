#include "util/utf8_path.hpp"

#include "util/unicode.hpp"

namespace vexo {
namespace {

std::filesystem::path from_u8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A system that names files in bytes: they are the text, unchecked.
[[maybe_unused]] std::string utf8_of(const std::string& bytes) { return bytes; }

// A system that names files in UTF-16. The library's own conversion throws on a lone surrogate,
// which such a name may hold; it becomes U+FFFD.
[[maybe_unused]] std::string utf8_of(const std::wstring& units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = static_cast<char16_t>(units[i]);
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(units[++i]) - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    append_utf8(text, c);
  }
  return text;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  // Conversion to UTF-16 throws on a broken sequence; bytes pass through as they are elsewhere.
  try {
    return from_u8(text);
  } catch (const std::exception&) {
    return from_u8(to_valid_utf8(text));
  }
}

std::string path_to_utf8(const std::filesystem::path& path) { return utf8_of(path.native()); }

}  // namespace vexo
