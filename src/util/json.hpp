#pragma once
// JSON helpers shared by every module. Key order matters for the launcher's files, so
// objects are ordered_json where the order is fixed.
#include <nlohmann/json.hpp>
#include <optional>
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

// Members read from documents of other services, where a member of the wrong type counts as
// missing: the member `key` of an object (null when `value` is not an object or lacks it), and
// the same only when it is an object, an array or a text.
const json* member(const json& value, std::string_view key);
const json* object_member(const json& value, std::string_view key);
const json* array_member(const json& value, std::string_view key);
std::optional<std::string> text_member(const json& value, std::string_view key);

}  // namespace vexo
