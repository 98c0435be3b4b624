#pragma once
// The front end built into the program: request paths mapped to brotli-compressed bytes. The
// table is generated at build time by tools/embed-assets.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo {

struct EmbeddedAsset {
  std::string_view path;          // begins with "/"
  std::string_view content_type;  // the Content-Type it is served with
  std::string_view compressed;    // brotli stream
  std::size_t size;               // bytes once decompressed
};

using AssetTable = std::span<const EmbeddedAsset>;

// The content type of a file, from its extension (compared without letter case).
std::string_view content_type_for(std::string_view path);

// The entry with exactly this path, or nullptr.
const EmbeddedAsset* find_exact_asset(AssetTable table, std::string_view path);

// The entry that answers a request path: the path itself, then the path followed by ".html",
// then by "/index.html", then "index.html"; nullptr only when none of them is in the table.
// A path without a leading "/" is read as if it had one.
const EmbeddedAsset* resolve_asset(AssetTable table, std::string_view request_path);

// The asset's bytes, decompressed.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace vexo
