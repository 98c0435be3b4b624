/*
 * Turns a release feed document into a ReleaseFeed and decides whether it offers an update for
 * this build. The StrictJson overload first refuses the duplicated keys that matter, then hands
 * the value to the plain reader, which checks the field types. offer_from_feed then compares
 * versions and picks the package for the platform key fixed at compile time.
 */
#include "platform/updater.hpp"

#include "util/json_strict.hpp"

namespace vexo::platform {
namespace {

Result<std::optional<std::string>> optional_text(const json& doc, const char* key) {
  auto it = doc.find(key);
  // A missing or null key gives an empty value rather than an error; only a present value that is
  // not text fails.
  if (it == doc.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("release feed: `") + key + "` must be a text");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<ReleaseFeed> read_release_feed(const json& doc) {
  if (!doc.is_object()) return fail("release feed: expected a JSON object");
  ReleaseFeed feed;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return fail("release feed: `version` must be a text");
  feed.version = version->get<std::string>();
  auto notes = optional_text(doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  feed.notes = *notes;
  auto date = optional_text(doc, "pub_date");
  if (!date) return std::unexpected(date.error());
  feed.pub_date = *date;
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return fail("release feed: `platforms` must be an object");
  // Every platform entry needs text url and signature. Other keys in an entry are ignored, and an
  // empty platforms object is accepted.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string())
      return fail("release feed: platform " + key + " needs a `url` and a `signature` text");
    feed.platforms[key] = ReleasePackage{entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
  }
  return feed;
}

Result<ReleaseFeed> read_release_feed(const StrictJson& document) {
  // A known key twice leaves it open which value was meant: the feed is refused, not read by
  // the last one.
  const DuplicateKey* repeated = duplicate_among(document.duplicates, 1, {"version", "notes", "pub_date", "platforms"});
  const auto in_platforms = duplicates_under(document.duplicates, "platforms");
  // Repeats inside platforms are only searched when none of the listed keys was found repeated, so
  // that one is the one reported.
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

// Targets outside the listed ones get "unknown", which finds a package only if the feed has an
// entry under that name.
std::string_view current_platform_key() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
  return "windows-x86_64";
#elif defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__linux__) && defined(__i386__)
  return "linux-i686";
#else
  return "unknown";
#endif
}

Result<std::optional<UpdateOffer>> offer_from_feed(const ReleaseFeed& feed, std::string_view current,
                                                   std::string_view platform) {
  auto ours = parse_semver(current);
  // An unparsable current version is passed on unchanged, while a bad feed version gets the
  // release feed prefix.
  if (!ours) return std::unexpected(ours.error());
  auto theirs = parse_semver(feed.version);
  if (!theirs) return fail("release feed: " + theirs.error());
  // A feed version equal to or older than ours is no offer, and then a missing package is not an
  // error. For example, current 1.2.0 against feed 1.3.0 looks up the platform and fails if it is
  // absent.
  if (compare_semver(*theirs, *ours) <= 0) return std::optional<UpdateOffer>{};
  auto package = feed.platforms.find(std::string(platform));
  if (package == feed.platforms.end())
    return fail("release feed: version " + feed.version + " has no package for " + std::string(platform));
  return std::optional<UpdateOffer>(UpdateOffer{feed.version, feed.notes, feed.pub_date, package->second});
}

}  // namespace vexo::platform
