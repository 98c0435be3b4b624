// minisign signatures over OpenSSL: Ed25519, and BLAKE2b-512 for the prehashed form.
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

#include "app/update/minisign.hpp"

namespace vexo::update {
namespace {

// These are byte sizes after base64 decoding. A key line decodes to 2 algorithm bytes, the key id
// and the key (42 bytes). A signature line decodes to 2 algorithm bytes, the key id and the
// signature (74 bytes). The global signature line decodes to the 64-byte signature alone.
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

Result<std::string> base64_decode(std::string_view text, std::string_view what) {
  // Sized with room to spare, since 4 characters give at most 3 bytes. The 56 characters of a key
  // line get 45 bytes and hold its 42; the string is cut to the bytes actually written.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  if (!ctx) return fail("out of memory");
  EVP_DecodeInit(ctx.get());
  int written = 0, tail = 0;
  // A negative result from the update step, or anything but 1 from the final step, means the text
  // is not base64; the error names `what`.
  if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) != 1)
    return fail(std::string(what) + " is not valid base64");
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

std::string trim_line(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

// The lines as they stand, only their line endings ("\n" or "\r\n") removed; no empty last line.
std::vector<std::string> raw_lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  while (!lines.empty() && trim_line(lines.back()).empty()) lines.pop_back();
  return lines;
}

// The file text: either given as such, or base64 of it.
Result<std::string> file_text(std::string_view value, std::string_view what) {
  std::string trimmed = trim_line(value);
  // Text that already begins with the comment line is returned as given, not trimmed, so its
  // trusted comment keeps its exact bytes. Anything else is taken as base64 of the whole file.
  if (trimmed.starts_with("untrusted comment:")) return std::string(value);
  return base64_decode(trimmed, what);
}

std::string hex_id(std::string_view id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Example: id bytes 0x12 then 0xAB print as "AB12".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {  // minisign prints the id little-endian
    out += digits[static_cast<unsigned char>(*it) >> 4];
    out += digits[static_cast<unsigned char>(*it) & 15];
  }
  return out;
}

// Any failure to build the key or the context is reported as a mismatch, not as an error. No
// digest is passed because OpenSSL verifies Ed25519 in one pass over the whole message.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
                                  public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  constexpr const char* kNotAKey = "the update public key is not a minisign public key";
  auto key_text = file_text(text, "the update public key");
  if (!key_text) return std::unexpected(key_text.error());
  auto lines = raw_lines_of(*key_text);
  // The key text must have exactly the comment line and the key line, and the key line must decode
  // to 42 bytes starting with "Ed".
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:")) return fail(kNotAKey);
  auto key = base64_decode(trim_line(lines[1]), "the update public key");
  if (!key) return std::unexpected(key.error());
  if (key->size() != 2 + kKeyIdSize + kPublicKeySize || key->substr(0, 2) != "Ed") return fail(kNotAKey);
  return MinisignPublicKey{key->substr(2, kKeyIdSize), key->substr(2 + kKeyIdSize)};
}

struct MinisignVerifier::State {
  MinisignPublicKey key;
  bool prehashed = false;
  std::string signature;         // over the data or its digest
  std::string trusted_comment;   // exact bytes
  std::string global_signature;  // over the signature and the trusted comment
};

MinisignVerifier::MinisignVerifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
MinisignVerifier::MinisignVerifier(MinisignVerifier&&) noexcept = default;
MinisignVerifier& MinisignVerifier::operator=(MinisignVerifier&&) noexcept = default;
MinisignVerifier::~MinisignVerifier() = default;

Result<MinisignVerifier> MinisignVerifier::create(std::string_view signature, const MinisignPublicKey& key) {
  constexpr const char* kNotASignature = "the update signature is not a minisign signature";
  auto sig_text = file_text(signature, "the update signature");
  if (!sig_text) return std::unexpected(sig_text.error());
  auto lines = raw_lines_of(*sig_text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The first is not examined here. The third must start with the prefix, which is cut
  // off to leave the comment the global signature covers.
  if (lines.size() != 4 || !lines[2].starts_with(kTrusted)) return fail(kNotASignature);
  auto sig = base64_decode(trim_line(lines[1]), "the update signature");
  if (!sig) return std::unexpected(sig.error());
  auto global = base64_decode(trim_line(lines[3]), "the update signature");
  if (!global) return std::unexpected(global.error());
  if (sig->size() != 2 + kKeyIdSize + kSignatureSize || global->size() != kSignatureSize) return fail(kNotASignature);

  auto state = std::make_unique<State>();
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm == "ED") {
    state->prehashed = true;
  } else if (algorithm != "Ed") {
    return fail("the update signature uses an unknown algorithm");
  }
  const std::string sig_key_id = sig->substr(2, kKeyIdSize);
  // The key ids are compared before any data is read, and the error shows both ids in minisign's
  // printed form.
  if (sig_key_id != key.key_id)
    return fail("the update was signed with key " + hex_id(sig_key_id) + ", not with the configured key " +
                hex_id(key.key_id));
  state->key = key;
  state->signature = sig->substr(2 + kKeyIdSize);
  state->trusted_comment = lines[2].substr(kTrusted.size());
  state->global_signature = std::move(*global);
  return MinisignVerifier(std::move(state));
}

Status MinisignVerifier::verify(std::string_view data) const {
  const State& s = *state_;
  std::string digest;
  std::string_view message = data;  // the legacy form signs the data itself
  // The prehashed form signs the 64-byte BLAKE2b-512 digest, so only the digest goes to Ed25519.
  // `digest` is declared outside this block because `message` views it until the check below.
  if (s.prehashed) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int size = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), out.data(), &size) != 1)
      return fail("BLAKE2b-512 failed");
    digest.assign(reinterpret_cast<const char*>(out.data()), size);
    message = digest;
  }
  if (!ed25519_verify(s.key.key, s.signature, message))
    return fail("the update package does not match its signature: it was changed or not signed with the "
                "configured key");
  // The global signature covers the 64 signature bytes followed by the trusted comment. The data
  // check runs first, so a changed package is reported as such even when the comment is also
  // wrong.
  if (!ed25519_verify(s.key.key, s.global_signature, s.signature + s.trusted_comment))
    return fail("the trusted comment of the update signature does not match its signature");
  return {};
}

// Parses the key, builds the verifier and checks the data, returning the first error met.
Status verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key) {
  auto key = parse_minisign_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  auto verifier = MinisignVerifier::create(signature, *key);
  if (!verifier) return std::unexpected(verifier.error());
  return verifier->verify(data);
}

}  // namespace vexo::update
