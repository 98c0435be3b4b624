/*
 * Turns a parsed release-feed document into a ReleaseFeed and decides from it whether an update is
 * offered. The strict overload refuses repeated known keys from the reader's duplicate list, then
 * hands the plain value to the other overload, which checks types and copies fields.
 * offer_from_feed compares the feed's version with the running one and picks this platform's
 * package. Only the known keys are read; any other key is ignored.
 */
#include "app/update/release_feed.hpp"

#include "app/update/semver.hpp"
#include "util/json_strict.hpp"

namespace vexo::update {
namespace {

// Absent and null both give an empty optional; any other non-text value, such as a number, is an
// error naming the key.
Result<std::optional<std::string>> optional_text(const json& doc, const char* key) {
  const json* value = member(doc, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return fail(std::string("release feed: `") + key + "` must be a text");
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace

Result<ReleaseFeed> read_release_feed(const json& doc) {
  if (!doc.is_object()) return fail("release feed: expected a JSON object");
  ReleaseFeed feed;
  auto version = text_member(doc, "version");
  if (!version) return fail("release feed: `version` must be a text");
  feed.version = std::move(*version);
  auto notes = optional_text(doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  feed.notes = *notes;
  auto date = optional_text(doc, "pub_date");
  if (!date) return std::unexpected(date.error());
  feed.pub_date = *date;
  const json* platforms = object_member(doc, "platforms");
  if (!platforms) return fail("release feed: `platforms` must be an object");
  // Each platform entry needs both texts; an empty `platforms` object is accepted and gives an
  // empty map.
  for (const auto& [key, entry] : platforms->items()) {
    auto url = text_member(entry, "url");
    auto signature = text_member(entry, "signature");
    if (!url || !signature) return fail("release feed: platform " + key + " needs a `url` and a `signature` text");
    feed.platforms[key] = ReleasePackage{std::move(*url), std::move(*signature)};
  }
  return feed;
}

Result<ReleaseFeed> read_release_feed(const StrictJson& document) {
  // A known key twice leaves it open which value was meant: the feed is refused, not read by
  // the last one.
  const DuplicateKey* repeated = duplicate_among(document.duplicates, 1, {"version", "notes", "pub_date", "platforms"});
  const auto in_platforms = duplicates_under(document.duplicates, "platforms");
  // The platform repeats are only looked through when no top-level key is repeated, so a top-level
  // repeat is the one reported.
  if (!repeated && !in_platforms.empty()) {
    // A platform named twice, or a package's `url` or `signature` twice.
    for (const auto& d : in_platforms)
      if (d.depth == 1 || (d.depth == 2 && (d.key == "url" || d.key == "signature"))) {
        repeated = &d;
        break;
      }
  }
  if (repeated) return fail("release feed: `" + repeated->key + "` appears twice");
  return read_release_feed(document.value);
}

Result<std::optional<UpdateOffer>> offer_from_feed(const ReleaseFeed& feed, std::string_view current,
                                                   std::string_view platform) {
  auto ours = parse_semver(current);
  // An unparsable `current` is passed on without the feed prefix, since that text comes from the
  // program, not the feed.
  if (!ours) return std::unexpected(ours.error());
  auto theirs = parse_semver(feed.version);
  if (!theirs) return fail("release feed: " + theirs.error());
  // Equal or older means no offer: feed 1.2.0 against current 1.2.0 gives an empty optional, while
  // 1.2.0 against 1.2.0-rc.1 compares greater and goes on.
  if (compare_semver(*theirs, *ours) <= 0) return std::optional<UpdateOffer>{};
  // The package is looked up only for a newer version, so a feed that is not newer is no error
  // even without this platform.
  auto package = feed.platforms.find(std::string(platform));
  if (package == feed.platforms.end())
    return fail("release feed: version " + feed.version + " has no package for " + std::string(platform));
  return std::optional<UpdateOffer>(UpdateOffer{feed.version, feed.notes, feed.pub_date, package->second});
}

}  // namespace vexo::update
