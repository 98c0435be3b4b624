#pragma once
// The release feed's update document and the offer it makes to this program.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/json_strict.hpp"
#include "util/result.hpp"

namespace vexo::update {

struct ReleasePackage {
  std::string url;
  std::string signature;  // the minisign signature file, base64-encoded
};

// The update document of the release feed.
struct ReleaseFeed {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, ReleasePackage> platforms;  // "linux-x86_64", "windows-x86_64", ...
};

Result<ReleaseFeed> read_release_feed(const json& document);
// The same for a document read with the strict reader: a known key present twice (at the top,
// a platform's name, or a package's `url` or `signature`) refuses the whole feed.
Result<ReleaseFeed> read_release_feed(const StrictJson& document);

struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  ReleasePackage package;
};

// The offer when the feed's version is newer than `current`, nothing when it is not; an error
// when a version is not a semantic version or a newer release has no package for `platform`
// (the feed's key of the system, `GameTarget::update_platform_key`).
Result<std::optional<UpdateOffer>> offer_from_feed(const ReleaseFeed& feed, std::string_view current,
                                                   std::string_view platform);

}  // namespace vexo::update
