/*
 * Wraps nlohmann's ordered JSON. Dumping replaces invalid UTF-8 instead of throwing, parsing turns
 * the library's exception into a failed result, and member lookups answer null or nothing when a
 * member is missing or has the wrong type.
 */
#include "util/json.hpp"

namespace vexo {

std::string dump_compact(const json& value) {
  // An indent of -1 writes no newlines, and with ensure_ascii false, non-ASCII characters stay as
  // UTF-8 instead of being escaped.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump_pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

Result<json> parse_json(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

const json* member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const json* object_member(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m && m->is_object() ? m : nullptr;
}

const json* array_member(const json& value, std::string_view key) {
  const json* m = member(value, key);
  return m && m->is_array() ? m : nullptr;
}

std::optional<std::string> text_member(const json& value, std::string_view key) {
  const json* m = member(value, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

}  // namespace vexo
