/*
 * Decodes UTF-8 one sequence at a time with a strict decoder that marks ill-formed input and
 * reports how many bytes it spans. Trimming, lower-casing, validation and repair are built on this
 * decoder. Lower-casing decodes the whole text first so the final-sigma test can look both before
 * and after a letter. It uses binary search over generated tables of cased, case-ignorable and
 * lower-case runs. Trimming and lower-casing copy ill-formed bytes unchanged, validation rejects
 * them, and repair replaces each span with U+FFFD.
 */
#include "util/unicode.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

#include "util/unicode_tables.hpp"

namespace vexo {
namespace {

// Lies above U+10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code;     // kInvalid for an ill-formed sequence
  std::size_t size;  // bytes taken (the maximal subpart when ill-formed)
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t code;
  // The allowed range of the first continuation byte narrows for some lead bytes. E0 needs A0..BF,
  // so E0 80 80, an overlong U+0000, fails at its second byte. ED stops at 9F, which keeps out the
  // surrogates. F0 needs 90 or more, and F4 stops at 8F, which caps the result at U+10FFFF. Leads
  // C0, C1 and F5..FF fail at once.
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, code = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, code = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {kInvalid, 1};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    // At the end of the text the sequence so far is one ill-formed span. For "\xE2\x82" at the
    // very end, the size is 2.
    if (at + i >= text.size()) return {kInvalid, i};
    const unsigned char b = byte(at + i);
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    // The bad byte is not counted in the size, so it is decoded afresh next. "\xC3A" gives an
    // invalid span of 1, then 'A'.
    if (b < lo || b > hi) return {kInvalid, i};
    code = (code << 6) | (b & 0x3F);
  }
  // After the loop i is need + 1, the lead plus its continuations.
  return {code, i};
}


bool in_ranges(std::span<const unicode_tables::CodeRange> ranges, char32_t c) {
  // Finds the first range that starts above c; only the range before it can hold c. This relies on
  // the ranges being sorted by first without overlap.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const unicode_tables::CodeRange& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

bool is_cased(char32_t c) {
  return c != kInvalid && in_ranges({unicode_tables::kCased, unicode_tables::kCasedCount}, c);
}

bool is_case_ignorable(char32_t c) {
  return c != kInvalid &&
         in_ranges({unicode_tables::kCaseIgnorable, unicode_tables::kCaseIgnorableCount}, c);
}

char32_t simple_lower(char32_t c) {
  std::span<const unicode_tables::LowerRun> runs{unicode_tables::kLowerRuns, unicode_tables::kLowerRunCount};
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t v, const unicode_tables::LowerRun& r) { return v < r.first; });
  if (it == runs.begin()) return c;
  const auto& run = *std::prev(it);
  // Only every stride-th point of a run changes. For a run 0x100..0x12F with stride 2 and delta 1,
  // 0x102 becomes 0x103 and 0x103 stays.
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  // The delta may be negative, so the sum is taken in a signed 64-bit type.
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

std::vector<Decoded> decode_all(std::string_view text) {
  std::vector<Decoded> out;
  for (std::size_t at = 0; at < text.size();) {
    out.push_back(decode(text, at));
    at += out.back().size;
  }
  return out;
}

// The final-sigma condition: a cased letter before (skipping case-ignorables) and none after.
bool is_final_sigma(const std::vector<Decoded>& codes, std::size_t index) {
  bool cased_before = false;
  // Counts down from index - 1 to 0 without the unsigned index wrapping.
  for (std::size_t i = index; i-- > 0;) {
    // An invalid code is neither ignorable nor cased, so it ends the search as not cased.
    if (is_case_ignorable(codes[i].code)) continue;
    cased_before = is_cased(codes[i].code);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t i = index + 1; i < codes.size(); ++i) {
    if (is_case_ignorable(codes[i].code)) continue;
    return !is_cased(codes[i].code);
  }
  // Only ignorables or nothing follow, so the sigma ends a word.
  return true;
}

}  // namespace

// The number of bytes follows from the size of the code point. For 0xE9: 0xC0 | 3 and 0x80 | 0x29
// give C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // The sizes must match first; then each byte pair is compared after std::tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode(text, begin);
    // Leading removal stops at the first invalid span or non-space.
    if (d.code == kInvalid || !is_unicode_white_space(d.code)) break;
    begin += d.size;
  }
  // Walk forward to find where the trailing run of white space starts.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const Decoded d = decode(text, at);
    at += d.size;
    // end moves past each kept span, so only the final run of spaces falls outside. In "  a b  ",
    // begin is 2 and end is 5, giving "a b".
    if (d.code == kInvalid || !is_unicode_white_space(d.code)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string lowercase_unicode(std::string_view text) {
  // The whole text is decoded up front so the sigma test can see what follows a letter.
  const std::vector<Decoded> codes = decode_all(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const Decoded& d = codes[i];
    if (d.code == kInvalid) {
      // at runs alongside the codes, so invalid bytes are copied from the original text.
      out.append(text.substr(at, d.size));
    } else if (d.code == 0x130) {
      append_utf8(out, 0x69);
      append_utf8(out, 0x307);
    } else if (d.code == 0x3A3) {
      // Final form 0x3C2 at the end of a word, 0x3C3 elsewhere.
      append_utf8(out, is_final_sigma(codes, i) ? 0x3C2 : 0x3C3);
    } else {
      append_utf8(out, simple_lower(d.code));
    }
    at += d.size;
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text, at);
    if (d.code == kInvalid) return false;
    at += d.size;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text, at);
    // One U+FFFD replaces each ill-formed span: "\xE2\x82A" becomes U+FFFD then "A".
    if (d.code == kInvalid) append_utf8(out, 0xFFFD);
    else out.append(text.substr(at, d.size));
    at += d.size;
  }
  return out;
}

}  // namespace vexo
