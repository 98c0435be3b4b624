#include "util/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(TrimUnicode, RemovesWhiteSpaceAsUnicodeDefinesIt) {
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"  C:\\Games  ", "C:\\Games"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},                      // U+00A0
      {"\xC2\x85next line\xC2\x85", "next line"},             // U+0085
      {"\xE3\x80\x80ideographic\xE3\x80\x80", "ideographic"},  // U+3000
      {"\xE2\x80\x80\xE2\x80\x8A" "en to hair\xE2\x80\xAF", "en to hair"},  // U+2000, U+200A, U+202F
      {"\xE1\x9A\x80ogham\xE2\x81\x9F\xE2\x80\xA8\xE2\x80\xA9", "ogham"},   // U+1680, U+205F, U+2028/9
      {" inner  space kept ", "inner  space kept"},
      // Not White_Space: zero-width space U+200B and the byte-order mark U+FEFF stay.
      {"\xE2\x80\x8Bzw\xE2\x80\x8B", "\xE2\x80\x8Bzw\xE2\x80\x8B"},
      {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},
      {" \xFF" "broken\xC3 ", "\xFF" "broken\xC3"},  // ill-formed bytes are not white space
      {" \xD1\x81\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0 ", "\xD1\x81\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0"},
  };
  for (const auto& c : cases) EXPECT_EQ(vexo::trim_unicode(c.input), c.expected) << c.input;
}

TEST(IsUnicodeWhiteSpace, MatchesThePropertyAtItsEdges) {
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(vexo::is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x21, 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001})
    EXPECT_FALSE(vexo::is_unicode_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(LowercaseUnicode, FullMappingBeyondAscii) {
  const Case cases[] = {
      {"", ""},
      {"Sodium-Fabric-0.6.JAR", "sodium-fabric-0.6.jar"},
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},                          // ÀÉÎ
      {"\xD0\xA1\xD0\x91\xD0\x9E\xD0\xA0\xD0\x9A\xD0\x90", "\xD1\x81\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0"},  // СБОРКА
      {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},                                          // ЁЖ
      {"\xC4\xB0", "i\xCC\x87"},                          // İ becomes i + combining dot above
      {"\xE1\xBA\x9E", "\xC3\x9F"},                       // capital sharp s
      {"\xE2\x84\xAA", "k"},                              // Kelvin sign
      {"\xE2\x85\xA0", "\xE2\x85\xB0"},                   // Roman numeral one
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},           // Deseret, outside the BMP
      {"\xC7\x85", "\xC7\x86"},                           // title-case Dž
      {"\xCE\xA3", "\xCF\x83"},                           // a lone sigma is not final
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},           // ΣΑ: initial sigma
      {"\xCE\x91\xCE\xA3' x", "\xCE\xB1\xCF\x82' x"},  // case-ignorable apostrophe, then no letter
      {"\xCE\x91\xCE\xA3'\xCE\x92", "\xCE\xB1\xCF\x83'\xCE\xB2"},
      {"\xCE\x91\xCE\xA3.jar", "\xCE\xB1\xCF\x83.jar"},  // "." is case-ignorable, "j" is cased
      {"already lower 123", "already lower 123"},
      {"Bad\xFF\xC3" "Bytes", "bad\xFF\xC3" "bytes"},        // ill-formed bytes pass through
  };
  for (const auto& c : cases) EXPECT_EQ(vexo::lowercase_unicode(c.input), c.expected) << c.input;
}

TEST(ToValidUtf8, ReplacesEachMaximalSubpart) {
  const Case cases[] = {
      {"plain", "plain"},
      {"\xD0\xB4\xD0\xB0", "\xD0\xB4\xD0\xB0"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                        // truncated sequence: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(vexo::to_valid_utf8(c.input), c.expected) << c.input;
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},  // привет
      {"\xE2\x82\xAC", true},                                      // U+20AC
      {"\xF0\x9F\x98\x80", true},                                  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},                                  // U+10FFFF, the last
      {std::string("a\0b", 3), true},                              // NUL is a character
      {"\xC0\xAF", false},                                         // overlong "/"
      {"\xE0\x80\xAF", false},                                     // overlong, three bytes
      {"\xED\xA0\x80", false},                                     // a surrogate
      {"\xF4\x90\x80\x80", false},                                 // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                                             // a lone continuation byte
      {"\xD0", false},                                             // cut short
      {"\xE2\x82", false},
      {"caf\xE9", false},                                          // Latin-1
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(vexo::is_valid_utf8(text), valid) << text;
    // The same verdict as a lossy copy that changes nothing.
    EXPECT_EQ(vexo::to_valid_utf8(text) == text, valid) << text;
  }
}

}  // namespace
