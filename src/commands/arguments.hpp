#pragma once
// Readers of command arguments. A missing required key, a value of the wrong JSON type (also for
// the optional types) or a key standing twice is a rejection, given before the command's body runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/json_strict.hpp"

namespace vexo::commands {

// A call's argument object and the keys the strict reader found repeated in it.
struct Arguments {
  json values;
  std::vector<DuplicateKey> repeated;
  std::string_view command;  // the table's name of the call, for the rejection texts
};

Result<std::string> read_text(const Arguments& args, std::string_view key);
Result<std::optional<std::string>> read_optional_text(const Arguments& args, std::string_view key);
Result<bool> read_bool(const Arguments& args, std::string_view key);
// Missing or null reads as false.
Result<bool> read_optional_bool(const Arguments& args, std::string_view key);
// A whole number from 0 to 4294967295; negative and fractional numbers are rejected.
Result<std::uint32_t> read_u32(const Arguments& args, std::string_view key);
// A record (`LauncherSettings`, `WardrobeState`) as a JSON object, handed on whole to the record's
// own reader; one of its `keys` standing twice in it is a rejection, other repeated keys keep their
// last value.
using RecordKeys = std::vector<std::string_view> (*)();
Result<json> read_record(const Arguments& args, std::string_view key, RecordKeys keys);

// The argument object of a call read from its text with the strict reader, every repeated key
// reported; an empty text is no arguments.
Result<Arguments> read_arguments_text(std::string_view text);

}  // namespace vexo::commands
