#pragma once
// Strict reading of the launcher's own JSON files. nlohmann's parser keeps the last of two equal
// keys silently and skips a byte-order mark; records must reject both, so this reader reports
// every repeated key.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace vexo {

struct DuplicateKey {
  std::size_t depth;  // 1 for the keys of the top-level object, 2 one level down, ...
  std::string key;
  std::vector<std::string> path;  // the keys from the top down to the object that holds it
};

struct StrictJson {
  json value;
  std::vector<DuplicateKey> duplicates;  // in the order met
};

// One JSON value and nothing after it but white space; no byte-order mark; UTF-8 strings.
Result<StrictJson> parse_json_strict(std::string_view text);

// The repeated keys inside the top-level member `key`, as if its value had been read alone.
std::vector<DuplicateKey> duplicates_under(const std::vector<DuplicateKey>& duplicates, std::string_view key);

// The first repeated key of an object at `depth` that appears in `keys`; null when there is none.
const DuplicateKey* duplicate_among(const std::vector<DuplicateKey>& duplicates, std::size_t depth,
                                    const std::vector<std::string_view>& keys);
inline bool has_duplicate_among(const std::vector<DuplicateKey>& duplicates, std::size_t depth,
                                const std::vector<std::string_view>& keys) {
  return duplicate_among(duplicates, depth, keys) != nullptr;
}

}  // namespace vexo
