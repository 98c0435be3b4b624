#pragma once
// The page's interface font list, narrowed to what this system has. WebKitGTK asks fontconfig for
// every family of a CSS list, in order, until one exists, and does so again for every size and
// weight drawn; a family the system lacks costs a full lookup each time (a millisecond or more
// apiece, dozens before the first screen is drawn). The page declares its list once, as
// "--vexo-ui-font" in its style sheet; the window overrides it with the families that exist,
// which draws the same fonts with a fraction of the lookups.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.hpp"

namespace vexo::platform::gtk {

// The families of the first "--vexo-ui-font" declaration in a style sheet, unquoted, in order;
// empty when there is none.
std::vector<std::string> ui_font_list(std::string_view css);

// The declaration that replaces the list, keeping the families `installed` accepts and every
// CSS generic family (sans-serif, serif, monospace, cursive, fantasy); nullopt when all are kept.
std::optional<std::string> narrowed_font_rule(const std::vector<std::string>& families,
                                              const std::function<bool(const std::string&)>& installed);

// Whether fontconfig has the family itself, or a font it binds to the name as strongly as the
// name (the rule WebKitGTK's font manager applies), rather than a default it falls back to.
bool font_family_installed(const std::string& family);

// Adds the narrowed list of the page's style sheets, if any, to the view's user content.
void narrow_page_fonts(WebKitUserContentManager* content, AssetTable assets);

}  // namespace vexo::platform::gtk
