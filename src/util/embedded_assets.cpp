/*
 * Answers lookups in a table of embedded, brotli-compressed files. It maps a file extension to a
 * content type, finds an entry by its exact path, and resolves a request path through a fixed
 * chain of fallbacks that ends at the root index page. It also inflates an entry into a buffer of
 * its recorded size. Every lookup is a linear scan, over the table or over the extension list.
 */
#include "util/embedded_assets.hpp"

#include <brotli/decode.h>

#include "util/unicode.hpp"

namespace vexo {
namespace {

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// Gives every lookup a leading slash to match the table's paths, so "app.js" becomes "/app.js".
std::string with_slash(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  return "/" + std::string(path);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".avif", "image/avif"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},          {".otf", "font/otf"},
      {".txt", "text/plain"},        {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},        {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},         {".mp4", "video/mp4"},
      {".webm", "video/webm"},
  };
  // The first extension the path ends with wins, and "/LOGO.PNG" matches ".png" because case is
  // ignored; a path with an unknown extension or none falls through to the generic binary type.
  for (auto [ext, type] : kTypes)
    if (ends_with_nocase(path, ext)) return type;
  return "application/octet-stream";
}

// Paths are compared byte for byte here, so case matters, unlike in `content_type_for`.
const EmbeddedAsset* find_exact_asset(AssetTable table, std::string_view path) {
  for (const auto& asset : table)
    if (asset.path == path) return &asset;
  return nullptr;
}

const EmbeddedAsset* resolve_asset(AssetTable table, std::string_view request_path) {
  std::string path = with_slash(request_path);
  if (auto* hit = find_exact_asset(table, path)) return hit;
  if (auto* hit = find_exact_asset(table, path + ".html")) return hit;
  // A trailing slash is dropped before "/index.html" is added, so "/docs/" and "/docs" both try
  // "/docs/index.html", and "/" tries "/index.html".
  std::string dir = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
  if (auto* hit = find_exact_asset(table, dir + "/index.html")) return hit;
  // As a last resort, any unknown path such as "/settings/x" is answered with "/index.html" when
  // the table holds it.
  return find_exact_asset(table, "/index.html");
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // The buffer is sized from the recorded size, and `decoded` holds its capacity on entry and the
  // count written on return; any stream that fails, or yields a count other than the recorded
  // size, counts as damaged.
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.compressed.size(),
                                        reinterpret_cast<const uint8_t*>(asset.compressed.data()), &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
    return fail("embedded asset " + std::string(asset.path) + " is damaged");
  return out;
}

}  // namespace vexo
