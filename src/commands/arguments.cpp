#include "commands/arguments.hpp"

#include <algorithm>
#include <limits>

namespace vexo::commands {
namespace {

const json* find(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::unexpected<std::string> missing(std::string_view key, std::string_view command) {
  return fail("command " + std::string(command) + " is missing the argument `" + std::string(key) + "`");
}

std::unexpected<std::string> wrong(std::string_view key, std::string_view command, std::string_view expected,
                                   const json& value) {
  return fail("command " + std::string(command) + ": argument `" + std::string(key) + "` must be " +
              std::string(expected) + ", not " + value.type_name());
}

}  // namespace

Result<std::string> read_text(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return missing(key, command);
  if (!value->is_string()) return wrong(key, command, "a text", *value);
  return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong(key, command, "a text or null", *value);
  return value->get<std::string>();
}

Result<bool> read_bool(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return missing(key, command);
  if (!value->is_boolean()) return wrong(key, command, "true or false", *value);
  return value->get<bool>();
}

Result<bool> read_optional_bool(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return false;
  if (!value->is_boolean()) return wrong(key, command, "true, false or null", *value);
  return value->get<bool>();
}

Result<std::uint32_t> read_u32(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return missing(key, command);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= kMax)
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value->get<std::int64_t>()) <= kMax)
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
  if (value->is_number()) {
    return fail("command " + std::string(command) + ": argument `" + std::string(key) +
                "` must be a whole number from 0 to 4294967295, not " + value->dump());
  }
  return wrong(key, command, "a whole number from 0 to 4294967295", *value);
}

Result<json> read_object(const json& args, std::string_view key, std::string_view command) {
  const json* value = find(args, key);
  if (!value || value->is_null()) return missing(key, command);
  if (!value->is_object()) return wrong(key, command, "an object", *value);
  return *value;
}

Result<StrictJson> read_arguments_text(std::string_view text) {
  if (text.empty()) return StrictJson{json::object(), {}};
  return parse_json_strict(text);
}

Status check_repeated_keys(std::string_view command, std::span<const std::string_view> arguments,
                           std::vector<std::string_view> (*record)(), const std::vector<DuplicateKey>& repeated) {
  const auto is_argument = [&](std::string_view key) {
    return !key.empty() && std::find(arguments.begin(), arguments.end(), key) != arguments.end();
  };
  for (const auto& d : repeated) {
    if (d.depth == 1 && is_argument(d.key))
      return fail("command " + std::string(command) + ": the argument `" + d.key + "` stands twice");
    if (d.depth == 2 && record && d.path.size() == 1 && is_argument(d.path[0])) {
      const auto keys = record();
      if (std::find(keys.begin(), keys.end(), d.key) != keys.end())
        return fail("command " + std::string(command) + ": argument `" + d.path[0] + "` holds the key `" + d.key +
                    "` twice");
    }
  }
  return {};
}

}  // namespace vexo::commands
