// Writes src/util/unicode_tables.cpp from ICU's data (not part of the build; ICU is needed only here):
//   g++ -O1 tools/gen-unicode-tables.cc $(pkg-config --cflags --libs icu-uc) -o /tmp/gen && /tmp/gen > src/util/unicode_tables.cpp
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <cstdio>
#include <vector>
#include <string>
// Describes one run of code points from first to last, spaced stride apart, where each one
// lowercases to itself plus delta. For example, A..Z form one run: delta 0x61 - 0x41 = 32, stride
// 1. Alternating pairs such as U+0100..U+012F form a run with delta 1 and stride 2.
struct Run { unsigned first, last; int delta; unsigned stride; };
static void ranges(const char* name, UProperty p) {
  std::printf("const CodeRange %s[] = {", name);
  int n = 0; unsigned start = 0; bool in = false;
  // The loop goes one past the last code point, where v is false, so a range that is still open at
  // U+10FFFF gets closed and printed.
  for (unsigned c = 0; c <= 0x110000; ++c) {
    bool v = c < 0x110000 && u_hasBinaryProperty(c, p);
    if (v && !in) { start = c; in = true; }
    // Printed ranges are inclusive, so the range ends at c - 1. Six pairs go on each output line.
    if (!v && in) { std::printf("%s{0x%X, 0x%X},", (n++ % 6) ? " " : "\n   ", start, c - 1); in = false; }
  }
  std::printf("\n};\n\n");
}
int main() {
  std::vector<Run> runs;
  std::vector<std::pair<unsigned, std::vector<unsigned>>> multi;
  for (unsigned c = 0; c < 0x110000; ++c) {
    // Surrogate code points are not characters and cannot be encoded alone in UTF-16, so they get
    // no entry.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c == 0x3A3) continue;  // capital sigma depends on its neighbours: handled in code
    UChar src[2]; int32_t len = 0; UBool err = false;
    U16_APPEND(src, len, 2, c, err);
    UChar dst[8]; UErrorCode ec = U_ZERO_ERROR;
    int32_t n = u_strToLower(dst, 8, src, len, "", &ec);
    std::vector<unsigned> out;
    // The UTF-16 result is decoded back into code points, so a supplementary character counts as
    // one element of out.
    for (int32_t i = 0; i < n;) { UChar32 o; U16_NEXT(dst, i, n, o); out.push_back(o); }
    // Code points that lowercase to themselves get no entry at all.
    if (out.size() == 1 && out[0] == c) continue;
    if (out.size() != 1) { multi.push_back({c, out}); continue; }
    int d = int(out[0]) - int(c);
    if (!runs.empty()) {
      Run& r = runs.back();
      // A one-point run grows into a run with stride 1 or 2 when the next mapped point has the
      // same delta, and the gap fixes the stride. For example, U+0100 (delta 1) followed by U+0102
      // (delta 1) gives stride 2 and last 0x102.
      if (r.delta == d && r.first == r.last && (c - r.last == 1 || c - r.last == 2)) { r.stride = c - r.last; r.last = c; continue; }
      // Once the stride is fixed, only a point exactly stride past last extends the run. Anything
      // else starts a new one.
      if (r.delta == d && r.first != r.last && c - r.last == r.stride) { r.last = c; continue; }
    }
    // Because c only increases, runs are emitted in ascending order of first.
    runs.push_back({c, c, d, 1});
  }
  std::printf("// Generated from ICU %s (Unicode %s): u_strToLower of each code point in the root\n"
              "// locale, and the Cased and Case_Ignorable properties.\n", U_ICU_VERSION, U_UNICODE_VERSION);
  std::printf("#include \"util/unicode_tables.hpp\"\n\nnamespace vexo::unicode_tables {\n\n");
  std::printf("const LowerRun kLowerRuns[] = {");
  int k = 0;
  // Four runs go on each output line.
  for (auto& r : runs) std::printf("%s{0x%X, 0x%X, %d, %u},", (k++ % 4) ? " " : "\n   ", r.first, r.last, r.delta, r.stride);
  std::printf("\n};\nconst std::size_t kLowerRunCount = sizeof(kLowerRuns) / sizeof(kLowerRuns[0]);\n\n");
  // Mappings to several code points (only U+0130) are written by hand in unicode.cpp; a new one
  // shows up here.
  for (auto& m : multi) { std::fprintf(stderr, "multi %X ->", m.first); for (auto o : m.second) std::fprintf(stderr, " %X", o); std::fprintf(stderr, "\n"); }
  ranges("kCased", UCHAR_CASED);
  ranges("kCaseIgnorable", UCHAR_CASE_IGNORABLE);
  // The counts come after both tables, because sizeof needs the arrays to be defined first.
  std::printf("const std::size_t kCasedCount = sizeof(kCased) / sizeof(kCased[0]);\n");
  std::printf("const std::size_t kCaseIgnorableCount = sizeof(kCaseIgnorable) / sizeof(kCaseIgnorable[0]);\n\n");
  std::printf("}  // namespace vexo::unicode_tables\n");
}
