/*
 * Shortens the page's interface font list to the families fontconfig actually provides, and
 * injects the result as a user style sheet. narrow_page_fonts looks for the first CSS asset that
 * has a "--vexo-ui-font:" declaration. ui_font_list splits that declaration into unquoted family
 * names. narrowed_font_rule keeps the generic names and those font_family_installed confirms. The
 * kept families become a ":root" rule marked !important, so it wins over the page's own
 * declaration.
 */
#include "platform/linux/shell/page_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace vexo::platform::gtk {
namespace {

constexpr std::string_view kDeclaration = "--vexo-ui-font:";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool is_generic(std::string_view family) {
  static constexpr std::array<std::string_view, 5> kGeneric = {"sans-serif", "serif", "monospace", "cursive",
                                                               "fantasy"};
  return std::ranges::find(kGeneric, family) != kGeneric.end();
}

// Generic names stay bare, because a quoted "serif" would name a family called serif rather than
// the generic one. Other names get quotes, with each quote and backslash escaped.
std::string quoted(const std::string& family) {
  if (is_generic(family)) return family;
  std::string out = "\"";
  for (char c : family) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool same_name(const FcChar8* a, const FcChar8* b) { return FcStrCmpIgnoreCase(a, b) == 0; }

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

}  // namespace

std::vector<std::string> ui_font_list(std::string_view css) {
  std::vector<std::string> families;
  auto at = css.find(kDeclaration);
  if (at == std::string_view::npos) return families;
  std::string_view value = css.substr(at + kDeclaration.size());
  // The value ends at the first ';', '}' or '!', so "a, b !important;" yields only a and b. Items
  // are split on commas, trimmed, empty ones skipped, and one layer of matching quotes removed: '
  // "Inter" , sans-serif' gives Inter and sans-serif.
  value = value.substr(0, value.find_first_of(";}!"));
  while (!value.empty()) {
    auto comma = value.find(',');
    std::string_view item = trimmed(value.substr(0, comma));
    if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') && item.back() == item.front())
      item = item.substr(1, item.size() - 2);
    if (!item.empty()) families.emplace_back(item);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return families;
}

std::optional<std::string> narrowed_font_rule(const std::vector<std::string>& families,
                                              const std::function<bool(const std::string&)>& installed) {
  std::string kept;
  bool dropped = false;
  for (const auto& family : families) {
    if (!is_generic(family) && !installed(family)) {
      dropped = true;
      continue;
    }
    kept += (kept.empty() ? "" : ", ") + quoted(family);
  }
  // Nothing is returned when every family survived or when none did. Example: Inter, Missing,
  // sans-serif with Missing absent gives ":root { --vexo-ui-font: "Inter", sans-serif !important;
  // }".
  if (!dropped || kept.empty()) return std::nullopt;
  return ":root { " + std::string(kDeclaration) + " " + kept + " !important; }";
}

bool font_family_installed(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
    return true;  // in doubt, the family stays in the list
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  // The names fontconfig binds as strongly as the one asked for: those up to the last strong one.
  std::vector<const FcChar8*> accepted;
  int last_strong = -1;
  FcValue value;
  FcValueBinding binding;
  for (int id = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, id, &value, &binding) == FcResultMatch; ++id) {
    if (value.type != FcTypeString) continue;
    accepted.push_back(value.u.s);
    if (binding != FcValueBindingWeak) last_strong = static_cast<int>(accepted.size()) - 1;
  }
  // Only names up to the last strong one count. If Inter is strong at index 0 and the
  // configuration appends DejaVu Sans weakly, accepted holds just Inter, so a match on DejaVu Sans
  // means Inter is absent. These pointers belong to pattern, which outlives their use.
  accepted.resize(static_cast<std::size_t>(last_strong + 1));
  FcResult result;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcChar8* name = nullptr;
  for (int id = 0; FcPatternGetString(match.get(), FC_FAMILY, id, &name) == FcResultMatch; ++id)
    for (const FcChar8* wanted : accepted)
      if (same_name(name, wanted)) return true;
  return false;
}

void narrow_page_fonts(WebKitUserContentManager* content, AssetTable assets) {
  for (const auto& asset : assets) {
    if (asset.content_type != "text/css") continue;
    auto css = decompress_asset(asset);
    if (!css) continue;
    auto families = ui_font_list(*css);
    if (families.empty()) continue;
    auto rule = narrowed_font_rule(families, font_family_installed);
    // The first style sheet that declares a list decides: when nothing needs narrowing, the search
    // stops without adding a rule.
    if (!rule) return;
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(rule->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    return;
  }
}

}  // namespace vexo::platform::gtk
