#pragma once
// Standard base64 with padding, as the protected secrets store their sealed bytes.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

std::string base64_encode(std::span<const unsigned char> bytes);
// Nothing for an empty text, a length that is not a multiple of four or a character outside the alphabet.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace vexo
