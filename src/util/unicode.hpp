#pragma once
// Unicode text helpers over UTF-8. Invalid byte sequences pass through unchanged.
#include <string>
#include <string_view>

namespace vexo {

// True for the code points with the White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes White_Space code points from both ends.
std::string trim_unicode(std::string_view text);

// Full Unicode lower-casing (one code point may become several, e.g. U+0130; a capital
// sigma at the end of a word becomes the final form).
std::string lowercase_unicode(std::string_view text);

// Equal but for the case of ASCII letters (header names, hex digests).
bool ascii_iequals(std::string_view a, std::string_view b);

// True when the whole text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Appends the code point's UTF-8 form.
void append_utf8(std::string& out, char32_t c);

// The text with each ill-formed UTF-8 sequence (maximal subpart) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace vexo
