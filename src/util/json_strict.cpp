/*
 * Parses JSON strictly: a leading byte-order mark is refused, and a SAX pass records every
 * repeated key in any object before a second, ordinary parse builds the value. DuplicateFinder
 * keeps a stack with one scope for each open object or array, holding the keys seen so far and the
 * key whose value is being read. Each repeat is recorded with its depth and the keys of its
 * enclosing objects. `duplicates_under` and `duplicate_among` then filter these records for a
 * caller that checks one part of the document.
 */
#include "util/json_strict.hpp"

#include <algorithm>
#include <set>

namespace vexo {
namespace {

// Collects repeated keys; builds nothing.
class DuplicateFinder : public nlohmann::json_sax<json> {
 public:
  std::vector<DuplicateKey> duplicates;
  std::string error;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    scopes_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    auto& scope = scopes_.back();
    scope.last = name;
    // Depth counts the open scopes, arrays included: a repeat in the top object has depth 1, and
    // in {"a":{"x":1,"x":2}} it has depth 2 and path ["a"].
    if (!scope.keys.insert(name).second) duplicates.push_back({scopes_.size(), name, path()});
    return true;
  }
  bool end_object() override {
    scopes_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    scopes_.push_back({{}, {}, true});  // arrays have no keys
    return true;
  }
  bool end_array() override {
    scopes_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    // Returning false stops the parse, so `sax_parse` returns false and the message kept here
    // becomes the failure text.
    return false;
  }

 private:
  struct Scope {
    std::set<std::string> keys;
    std::string last;  // the key whose value is being read
    bool array = false;
  };
  // The keys of the enclosing objects, from the top; an array element adds none.
  std::vector<std::string> path() const {
    std::vector<std::string> out;
    // The innermost scope is skipped because its key is the duplicate itself, and arrays add
    // nothing, so {"a":[{"x":1,"x":2}]} gives depth 3 and path ["a"].
    for (std::size_t i = 0; i + 1 < scopes_.size(); ++i)
      if (!scopes_[i].array) out.push_back(scopes_[i].last);
    return out;
  }
  std::vector<Scope> scopes_;
};

}  // namespace

Result<StrictJson> parse_json_strict(std::string_view text) {
  // A text that starts with the UTF-8 byte-order mark is refused before either parse runs.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark before the JSON text");
  DuplicateFinder finder;
  if (!json::sax_parse(text, &finder)) return fail(finder.error.empty() ? "invalid JSON" : finder.error);
  // The text is parsed twice because the SAX pass builds nothing; the value comes from the
  // ordinary parser.
  auto value = parse_json(text);
  if (!value) return fail(value.error());
  return StrictJson{std::move(*value), std::move(finder.duplicates)};
}

std::vector<DuplicateKey> duplicates_under(const std::vector<DuplicateKey>& duplicates, std::string_view key) {
  std::vector<DuplicateKey> out;
  for (const auto& d : duplicates) {
    // Only repeats inside the top object's member `key` are kept, re-rooted there: depth 3 with
    // path ["a","b"] under "a" becomes depth 2 with path ["b"], and repeats among the top object's
    // own keys (depth 1) are dropped.
    if (d.depth < 2 || d.path.empty() || d.path.front() != key) continue;
    out.push_back({d.depth - 1, d.key, std::vector<std::string>(d.path.begin() + 1, d.path.end())});
  }
  return out;
}

const DuplicateKey* duplicate_among(const std::vector<DuplicateKey>& duplicates, std::size_t depth,
                                    const std::vector<std::string_view>& keys) {
  // Returns the first record at exactly this depth whose key is among `keys`, or null; depth 1 is
  // the top object.
  auto it = std::find_if(duplicates.begin(), duplicates.end(), [&](const DuplicateKey& d) {
    return d.depth == depth && std::find(keys.begin(), keys.end(), d.key) != keys.end();
  });
  return it == duplicates.end() ? nullptr : &*it;
}

}  // namespace vexo
