#include "util/utf8_path.hpp"

#include "util/unicode.hpp"

namespace vexo {
namespace {

std::filesystem::path from_u8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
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

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace vexo
