#pragma once
// The self-update rules: semantic versions, the release feed, minisign signatures and the
// replacement of the installed program. Fetching the feed and the package is the caller's job.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/json_strict.hpp"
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
// The same for a document read with the strict reader: a known key present twice (at the top,
// a platform's name, or a package's `url` or `signature`) refuses the whole feed.
Result<ReleaseFeed> read_release_feed(const StrictJson& document);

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

// A minisign public key: its 8-byte identifier and the 32-byte Ed25519 key.
struct MinisignPublicKey {
  std::string key_id;
  std::string key;
};
// `text` is base64 of the public-key file (a comment line, then the key line), or the file's text.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks a minisign signature. Signatures of both forms verify: "ED" (over the BLAKE2b-512
// digest of the data) and the legacy "Ed" (over the data itself, which Ed25519 reads whole: hand
// it a mapping of the file rather than a copy). The trusted comment is checked on its exact bytes.
class MinisignVerifier {
 public:
  // `signature` is base64 of the signature file, or the file's text. Fails on a damaged
  // signature or one made with another key, before any data is read.
  static Result<MinisignVerifier> create(std::string_view signature, const MinisignPublicKey& key);
  MinisignVerifier(MinisignVerifier&&) noexcept;
  MinisignVerifier& operator=(MinisignVerifier&&) noexcept;
  ~MinisignVerifier();

  Status verify(std::string_view data) const;

 private:
  struct State;
  explicit MinisignVerifier(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole check of `data` in one call.
Status verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key);

// The new program while it is downloaded and checked: a temporary file beside the program
// (created exclusively and without following a link; only its owner may run or read it until
// it is installed), removed unless it is installed.
Result<FileReplacement> package_file_beside(const std::filesystem::path& program);
// Checks the package's bytes as they stand in its file, mapped rather than read into memory.
Status verify_package(const FileReplacement& package, const MinisignVerifier& verifier);

// Replaces the program file `target` by `package` in one rename, keeping its permission bits:
// the package is flushed to the disk and closed (both checked) before the rename, and the
// folder is flushed after it.
Status install_executable(const std::filesystem::path& target, FileReplacement package);

// The file of the running program. Read it once, at start-up: after an install the old path
// names the new file, while /proc/self/exe then points at the replaced one.
Result<std::filesystem::path> running_executable();

}  // namespace vexo::platform
