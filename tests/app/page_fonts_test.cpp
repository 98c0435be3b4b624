// The page's interface font list, narrowed by the window to the families the system has.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/linux/shell/page_fonts.hpp"

namespace {

using vexo::platform::gtk::font_family_installed;
using vexo::platform::gtk::narrowed_font_rule;
using vexo::platform::gtk::ui_font_list;
using Families = std::vector<std::string>;

// ui_font_list takes the first --vexo-ui-font declaration only. It splits the value at commas,
// drops quotes, spaces and !important, and returns an empty list when there is no declaration or
// no family in it.
TEST(PageFonts, TheListIsReadFromTheStyleSheetAsWrittenOrMinified) {
  struct Case {
    const char* what;
    std::string_view css;
    Families expected;
  };
  const Case cases[] = {
      {"as written", ":root {\n  --vexo-ui-font: Inter, \"Segoe UI\", system-ui, sans-serif;\n}",
       {"Inter", "Segoe UI", "system-ui", "sans-serif"}},
      {"minified, last in its block", ":root{--accent:#7cf5a8;--vexo-ui-font:Inter,Segoe UI,sans-serif}",
       {"Inter", "Segoe UI", "sans-serif"}},
      {"single quotes and an important mark", "a{--vexo-ui-font: 'Fira Sans' ,serif !important}", {"Fira Sans", "serif"}},
      {"the first declaration only", "--vexo-ui-font:A,B;--vexo-ui-font:C", {"A", "B"}},
      {"no declaration", "body{font-family:Inter,sans-serif}", {}},
      {"a declaration without families", "--vexo-ui-font: ;", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_font_list(c.css), c.expected) << c.what;
}

// narrowed_font_rule keeps installed families and the generic keywords serif, sans-serif,
// monospace, cursive and fantasy; system-ui is dropped like any missing family. Names are quoted
// with inner quotes escaped. It returns nullopt when nothing is missing, when no named family
// survives, or for an empty list.
TEST(PageFonts, OnlyTheMissingFamiliesLeaveTheList) {
  const std::set<std::string> present = {"Segoe UI", "Odd \"Quoted\" Sans"};
  // A fixed set replaces fontconfig, so the cases do not depend on the machine.
  auto installed = [&](const std::string& family) { return present.contains(family); };
  struct Case {
    const char* what;
    Families families;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"some missing", {"Inter", "Segoe UI", "system-ui", "sans-serif"},
       ":root { --vexo-ui-font: \"Segoe UI\", sans-serif !important; }"},
      {"only the generic left", {"Inter", "system-ui", "sans-serif"}, ":root { --vexo-ui-font: sans-serif !important; }"},
      {"every generic stays", {"Inter", "serif", "monospace", "cursive", "fantasy"},
       ":root { --vexo-ui-font: serif, monospace, cursive, fantasy !important; }"},
      {"a name with quotes", {"Nope", "Odd \"Quoted\" Sans"}, ":root { --vexo-ui-font: \"Odd \\\"Quoted\\\" Sans\" !important; }"},
      {"none missing: the page's own list stands", {"Segoe UI", "sans-serif"}, std::nullopt},
      {"nothing left: the page's own list stands", {"Inter", "Roboto"}, std::nullopt},
      {"an empty list", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(narrowed_font_rule(c.families, installed), c.expected) << c.what;
}

// The family fontconfig draws sans-serif with here is installed by definition.
std::string default_sans_family() {
  // Parsing, config substitution, default substitution and matching are fontconfig's usual steps
  // to find the font it would use.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* family = nullptr;
  std::string out;
  // family points into match, so it is copied into out before match is destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) out = reinterpret_cast<char*>(family);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

// fontconfig returns some match for any name, so font_family_installed must tell a real family
// apart from a fallback: the machine's default sans family must pass, while an unknown name and
// -apple-system must fail.
TEST(PageFonts, FontconfigTellsAnInstalledFamilyFromTheDefaultItFallsBackTo) {
  const std::string present = default_sans_family();
  ASSERT_FALSE(present.empty()) << "this machine has no fonts";
  EXPECT_TRUE(font_family_installed(present)) << present;
  EXPECT_FALSE(font_family_installed("No Such Family 7f3a"));
  EXPECT_FALSE(font_family_installed("-apple-system"));
}

}  // namespace
