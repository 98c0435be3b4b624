/*
 * Reads typed command arguments from the parsed argument object and the strict reader's list of
 * repeated keys. Every reader goes through find, which refuses a key repeated at the top before
 * looking at its value, then checks null and JSON type and builds the rejection text with missing
 * or wrong. read_arguments_text builds the Arguments these readers take.
 */
#include "commands/arguments.hpp"

#include <limits>

namespace vexo::commands {
namespace {

// The value under `key`, nullptr when there is none; the rejection when the key stands twice.
Result<const json*> find(const Arguments& args, std::string_view key) {
  const std::string_view command = args.command;
  // A repeat is refused even when every value given for the key would be valid.
  for (const auto& d : args.repeated)
    if (d.depth == 1 && d.key == key)
      return fail("command " + std::string(command) + ": the argument `" + std::string(key) + "` stands twice");
  // A non-object argument value reads as every key missing.
  if (!args.values.is_object()) return nullptr;
  auto it = args.values.find(key);
  return it == args.values.end() ? nullptr : &*it;
}

// Declares `found`, so each reader can use it only once.
#define FIND(value, args, key)                      \
  auto found = find(args, key);                      \
  if (!found) return std::unexpected(found.error()); \
  const json* value = *found

std::unexpected<std::string> missing(std::string_view key, std::string_view command) {
  return fail("command " + std::string(command) + " is missing the argument `" + std::string(key) + "`");
}

std::unexpected<std::string> wrong(std::string_view key, std::string_view command, std::string_view expected,
                                   const json& value) {
  return fail("command " + std::string(command) + ": argument `" + std::string(key) + "` must be " +
              std::string(expected) + ", not " + value.type_name());
}

}  // namespace

Result<std::string> read_text(const Arguments& args, std::string_view key) {
  FIND(value, args, key);
  // Null counts as missing for every required reader, the same as an absent key.
  if (!value || value->is_null()) return missing(key, args.command);
  if (!value->is_string()) return wrong(key, args.command, "a text", *value);
  return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const Arguments& args, std::string_view key) {
  FIND(value, args, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong(key, args.command, "a text or null", *value);
  return value->get<std::string>();
}

Result<bool> read_bool(const Arguments& args, std::string_view key) {
  FIND(value, args, key);
  if (!value || value->is_null()) return missing(key, args.command);
  if (!value->is_boolean()) return wrong(key, args.command, "true or false", *value);
  return value->get<bool>();
}

Result<bool> read_optional_bool(const Arguments& args, std::string_view key) {
  FIND(value, args, key);
  if (!value || value->is_null()) return false;
  if (!value->is_boolean()) return wrong(key, args.command, "true, false or null", *value);
  return value->get<bool>();
}

Result<std::uint32_t> read_u32(const Arguments& args, std::string_view key) {
  FIND(value, args, key);
  if (!value || value->is_null()) return missing(key, args.command);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // The unsigned path takes most non-negative numbers; the signed path takes those the value holds
  // as signed. 4294967296 fails both range checks and -1 the sign check, so both reach the number
  // rejection below.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= kMax)
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value->get<std::int64_t>()) <= kMax)
    return static_cast<std::uint32_t>(value->get<std::int64_t>());
  // Fractions such as 2.5 land here too; the rejection shows the value itself through dump rather
  // than its type name.
  if (value->is_number()) {
    return fail("command " + std::string(args.command) + ": argument `" + std::string(key) +
                "` must be a whole number from 0 to 4294967295, not " + value->dump());
  }
  return wrong(key, args.command, "a whole number from 0 to 4294967295", *value);
}

Result<json> read_record(const Arguments& args, std::string_view key, RecordKeys keys) {
  FIND(value, args, key);
  if (!value || value->is_null()) return missing(key, args.command);
  if (!value->is_object()) return wrong(key, args.command, "an object", *value);
  // Repeats are looked for under `key` only, at its first level, and only among the record's own
  // keys.
  const auto inside = duplicates_under(args.repeated, key);
  if (const auto* twice = duplicate_among(inside, 1, keys()))
    return fail("command " + std::string(args.command) + ": argument `" + std::string(key) + "` holds the key `" +
                twice->key + "` twice");
  return *value;
}

#undef FIND

Result<Arguments> read_arguments_text(std::string_view text) {
  // The result's `command` is left empty here.
  if (text.empty()) return Arguments{json::object(), {}};
  auto parsed = parse_json_strict(text);
  // A parse error is passed on unchanged, without a command name.
  if (!parsed) return std::unexpected(parsed.error());
  return Arguments{std::move(parsed->value), std::move(parsed->duplicates)};
}

}  // namespace vexo::commands
