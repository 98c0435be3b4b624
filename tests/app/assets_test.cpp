// The embedded table: every file decompressed byte for byte with its content type, and the
// fall-back order for paths that are not in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/embedded_assets.hpp"

// Both return a table by value, so each call below starts from a fresh table.
vexo::AssetTable test_fixture_assets();
vexo::AssetTable test_empty_assets();

namespace {

using namespace vexo;
namespace fs = std::filesystem;

// The folder of originals that every embedded entry is compared with, byte for byte.
const fs::path kFixture = fs::path(VEXO_TEST_PAGES_DIR) / "fixture";

// Reads in binary mode so bytes compare exactly. A file that fails to open yields an empty string,
// which the caller rejects.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  return body.str();
}

TEST(EmbeddedAssets, HoldsEveryFileOfTheFolderDecompressedWithItsType) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},           {"/about.html", "text/html"},
      {"/guide/index.html", "text/html"},     {"/assets/index-abc123.js", "text/javascript"},
      {"/assets/index-abc123.css", "text/css"}, {"/logo.png", "image/png"},
      {"/data.json", "application/json"},
  };
  AssetTable table = test_fixture_assets();
  // The size check makes the case list complete: an extra entry in the table fails the test even
  // if every listed path matches.
  ASSERT_EQ(table.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const EmbeddedAsset* asset = find_exact_asset(table, c.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->content_type, c.type);
    // substr(1) drops the leading slash so the table path joins under kFixture.
    std::string original = file_bytes(kFixture / std::string(c.path).substr(1));
    ASSERT_FALSE(original.empty());
    auto body = decompress_asset(*asset);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, original);
    EXPECT_NE(asset->compressed, std::string_view(original)) << "stored uncompressed";
  }
}

// Every unknown path ends at /index.html while the table holds it, so a page route never comes
// back empty.
TEST(EmbeddedAssets, UnknownPathsFallBackInOrder) {
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"logo.png", "/logo.png"},                  // read as "/logo.png"
      {"/about", "/about.html"},                  // the path followed by ".html"
      {"/guide", "/guide/index.html"},            // then by "/index.html"
      {"/guide/", "/guide/index.html"},
      {"/cosmetics/icons/none.png", "/index.html"},  // then the page itself
      {"/assets/missing.js", "/index.html"},
      {"/LOGO.PNG", "/index.html"},              // paths match exactly, letter case included
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const EmbeddedAsset* asset = resolve_asset(test_fixture_assets(), c.request);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, c.served);
  }
}

// With no /index.html to fall back on, resolve_asset returns nullptr rather than some other entry.
TEST(EmbeddedAssets, AMissingFolderGivesAnEmptyTable) {
  EXPECT_TRUE(test_empty_assets().empty());
  EXPECT_EQ(resolve_asset(test_empty_assets(), "/index.html"), nullptr);
}

TEST(EmbeddedAssets, ADamagedEntryIsAnErrorNotGarbage) {
  // The stored bytes are not a brotli stream, so decompress_asset must return an error naming the
  // path rather than any output.
  EmbeddedAsset broken{"/x.js", "text/javascript", "not brotli at all", 40};
  auto body = decompress_asset(broken);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "embedded asset /x.js is damaged");
}

// Extension matching ignores letter case (.JS), unlike path matching. An unknown extension, or
// none, gives application/octet-stream.
TEST(EmbeddedAssets, ContentTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/a.html", "text/html"},      {"/a.JS", "text/javascript"}, {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},        {"/a.png", "image/png"},      {"/hero-bg.jpg", "image/jpeg"},
      {"/a.jpeg", "image/jpeg"},     {"/a.svg", "image/svg+xml"},  {"/favicon.ico", "image/x-icon"},
      {"/f.woff2", "font/woff2"},    {"/a.webp", "image/webp"},    {"/a.json", "application/json"},
      {"/noext", "application/octet-stream"}, {"/a.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
