// The launcher's own embedded table holds the built front end with every cosmetic icon that
// the catalogue names, in the sizes the catalogue's pictures come in.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "app/embedded.hpp"
#include "fakes/fake_http_server.hpp"
#include "util/embedded_assets.hpp"

namespace vexo {
namespace {

std::vector<std::string> catalogue_keys() {
  const std::string source = fakes::read_file(std::string(VEXO_SOURCE_DIR) + "/frontend/src/catalog/cosmetics.ts");
  const std::regex entry(R"re(\["((?:cosmetic|quorin)_[A-Za-z0-9_]+)",)re");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), entry); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  return keys;
}

// Width of a PNG from its header chunk; 0 when the bytes are not a PNG.
unsigned png_width(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  return b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19);
}

TEST(FrontendTable, HoldsThePageAndEveryCosmeticIcon) {
  const AssetTable table = vexo_frontend_assets();
  ASSERT_NE(find_exact_asset(table, "/index.html"), nullptr) << "frontend/dist was not built";

  const auto keys = catalogue_keys();
  ASSERT_EQ(keys.size(), 194u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());

  std::size_t icons_in_table = 0;
  for (const auto& asset : table) icons_in_table += asset.path.starts_with("/cosmetics/icons/");
  EXPECT_EQ(icons_in_table, keys.size());

  std::map<unsigned, int> sizes;
  for (const auto& key : keys) {
    const auto* icon = find_exact_asset(table, "/cosmetics/icons/" + key + ".png");
    ASSERT_NE(icon, nullptr) << key;
    EXPECT_EQ(icon->content_type, "image/png");
    auto bytes = decompress_asset(*icon);
    ASSERT_TRUE(bytes) << key;
    ++sizes[png_width(*bytes)];
  }
  EXPECT_EQ(sizes, (std::map<unsigned, int>{{64, 89}, {128, 49}, {256, 56}}));
}

}  // namespace
}  // namespace vexo
