#pragma once
// Readers of command arguments. A missing required key or a value of the wrong JSON type is a
// rejection (also for the optional types), given before the command's body runs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/json_strict.hpp"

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

// The argument object of a call read from its text with the strict reader, every repeated key
// reported; an empty text is no arguments.
Result<StrictJson> read_arguments_text(std::string_view text);
// A known key standing twice rejects the call: one of the command's argument keys, or a key of
// its record argument (`record` names the record's keys; nullptr when it has none). `repeated`
// are the repeated keys of the argument object as the strict reader reports them.
Status check_repeated_keys(std::string_view command, std::span<const std::string_view> arguments,
                           std::vector<std::string_view> (*record)(), const std::vector<DuplicateKey>& repeated);

}  // namespace vexo::commands
