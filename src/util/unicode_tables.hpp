#pragma once
// Generated Unicode data behind util/unicode.hpp.
#include <cstddef>

namespace vexo::unicode_tables {

// Code points first..last, every `stride`-th one, lower-case to code point + delta.
struct LowerRun {
  char32_t first;
  char32_t last;
  int delta;
  unsigned stride;
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

extern const LowerRun kLowerRuns[];
extern const std::size_t kLowerRunCount;
extern const CodeRange kCased[];
extern const std::size_t kCasedCount;
extern const CodeRange kCaseIgnorable[];
extern const std::size_t kCaseIgnorableCount;

}  // namespace vexo::unicode_tables
