#pragma once
// minisign public keys and signatures, as the release packages are signed.
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo::update {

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

}  // namespace vexo::update
