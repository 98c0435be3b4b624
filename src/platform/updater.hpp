#pragma once
// The self-update rules: semantic versions, the release feed, minisign signatures and the
// replacement of the installed program. Fetching the feed and the package is the caller's job.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::platform {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+"; ignored in comparisons
};

// Semantic Versioning 2.0.0: "MAJOR.MINOR.PATCH[-PRE][+BUILD]", no leading zeros, no "v".
Result<SemVer> parse_semver(std::string_view text);
// Precedence as the standard orders it (a pre-release sorts before its release).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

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

// The feed's key for this build of the program.
std::string_view current_platform_key();

struct UpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  ReleasePackage package;
};

// The offer when the feed's version is newer than `current`, nothing when it is not; an error
// when a version is not a semantic version or a newer release has no package for `platform`.
Result<std::optional<UpdateOffer>> offer_from_feed(const ReleaseFeed& feed, std::string_view current,
                                                   std::string_view platform);

// Checks a minisign signature of `data`. Both texts are base64 of the minisign files (the
// signature file and the public-key file); the signature may also be the file's text itself.
// Signatures of both forms verify: "Ed" (the data itself) and "ED" (its BLAKE2b-512 digest).
Status verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key);

// Replaces the program file `target` by `package` in one rename, keeping its permission bits.
Status install_executable(const std::filesystem::path& target, std::string_view package);

// The file of the running program.
Result<std::filesystem::path> running_executable();

}  // namespace vexo::platform
