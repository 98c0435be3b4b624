#pragma once
// JSON helpers shared by every module. Key order matters for the launcher's files, so
// objects are ordered_json where the order is fixed.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo {

using json = nlohmann::ordered_json;

// Compact output (command results, the client's account file). Invalid UTF-8 is replaced.
std::string dump_compact(const json& value);
// Two-space indentation, as the launcher's own files are written.
std::string dump_pretty(const json& value);
// Parses a whole text; the error is the JSON reader's own message.
Result<json> parse_json(std::string_view text);

}  // namespace vexo
