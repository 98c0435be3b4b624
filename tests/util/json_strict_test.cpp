/*
 * Tests parse_json_strict, which returns the parsed value together with every repeated key and its
 * nesting depth, and refuses text the launcher files may not hold; has_duplicate_among then asks
 * whether any of the given keys repeats at one depth.
 */
#include "util/json_strict.hpp"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ParseJsonStrict, ReportsRepeatedKeysWithTheirDepth) {
  // Top-level keys have depth 1, the "x" inside "b" depth 2, and the "y" inside an object inside
  // the array "c" depth 3, so arrays count as a level; repeats are listed in text order, which
  // puts "x" before the second "a".
  auto parsed = parse_json_strict(R"({"a":1,"b":{"x":1,"x":2},"a":3,"c":[{"y":1,"y":2}]})");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->duplicates.size(), 3u);
  EXPECT_EQ(parsed->duplicates[0].depth, 2u);
  EXPECT_EQ(parsed->duplicates[0].key, "x");
  EXPECT_EQ(parsed->duplicates[1].depth, 1u);
  EXPECT_EQ(parsed->duplicates[1].key, "a");
  EXPECT_EQ(parsed->duplicates[2].depth, 3u);
  EXPECT_EQ(parsed->duplicates[2].key, "y");
  EXPECT_EQ(parsed->value["a"], 3);  // the value itself is nlohmann's: the last one

  EXPECT_TRUE(has_duplicate_among(parsed->duplicates, 1, {"a", "z"}));
  EXPECT_FALSE(has_duplicate_among(parsed->duplicates, 1, {"x"}));
  EXPECT_TRUE(has_duplicate_among(parsed->duplicates, 2, {"x"}));
}

TEST(ParseJsonStrict, KeysOfSiblingObjectsAreSeparate) {
  auto parsed = parse_json_strict(R"([{"id":1},{"id":2}])");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->duplicates.empty());
}

TEST(ParseJsonStrict, RejectsWhatTheLauncherFilesMayNotHold) {
  // A byte-order mark, trailing text, a second document, ill-formed UTF-8 inside or before the
  // document, empty text and an unclosed object all fail.
  for (const char* text : {"\xEF\xBB\xBF{}", "{} x", "{}{}", "{\"a\":\"\xFF\"}", "", "{", "\xFF{}"})
    EXPECT_FALSE(parse_json_strict(text)) << text;
  EXPECT_TRUE(parse_json_strict(" {\"a\":\"\xD0\xB4\"}\r\n\t "));
}

}  // namespace
}  // namespace vexo
