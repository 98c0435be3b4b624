#pragma once
// Readers of command arguments. A missing required key or a value of the wrong JSON type is a
// rejection (also for the optional types), given before the command's body runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace vexo::commands {

Result<std::string> read_text(const json& args, std::string_view key, std::string_view command);
Result<std::optional<std::string>> read_optional_text(const json& args, std::string_view key, std::string_view command);
Result<bool> read_bool(const json& args, std::string_view key, std::string_view command);
// Missing or null reads as false.
Result<bool> read_optional_bool(const json& args, std::string_view key, std::string_view command);
// A whole number from 0 to 4294967295; negative and fractional numbers are rejected.
Result<std::uint32_t> read_u32(const json& args, std::string_view key, std::string_view command);
// A JSON object, handed on whole to the record's own reader.
Result<json> read_object(const json& args, std::string_view key, std::string_view command);

}  // namespace vexo::commands
