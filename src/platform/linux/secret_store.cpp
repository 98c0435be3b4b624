/*
 * Encrypts secrets with AES-256-GCM under a random per-user key kept in a file in the config
 * folder. protect_secret loads the key, creating it on first use, and seals the text under a fresh
 * random nonce. It returns the marker followed by the base64 of the nonce, ciphertext and tag.
 * unprotect_secret reverses this but only reads the key, never creating it. It answers nothing for
 * text without the marker, bad base64, a body that is too short, a missing key or a failed tag
 * check.
 */
#include "platform/secret_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/base64.hpp"

namespace vexo::platform {
namespace {

constexpr std::string_view kMarker = "vexo-protected:v1:";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

// Beside the data folder, never inside the game folder, which may be shared or copied.
std::filesystem::path key_path() {
  // Without a config folder the key file lands in the current working folder.
  return user_config_dir().value_or(std::filesystem::path(".")) / ".vexorellium-key";
}

// Accepts only a regular read of exactly 32 bytes: a short file or any extra byte gives nothing,
// so a truncated or padded file counts as no key. O_NOFOLLOW refuses a symbolic link at the path.
std::optional<Key> read_key(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Key key{};
  std::size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  char extra;
  const bool exact = got == key.size() && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!exact) return std::nullopt;
  return key;
}

// Reads the user's key, creating it (mode 0600) on first use. Two processes creating it at
// once agree on one key: the new file is linked into place only if none is there yet.
Result<Key> load_or_create_key(int attempts_left = 2) {
  const auto path = key_path();
  if (auto key = read_key(path)) return *key;
  std::error_code ec;
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("no random bytes for the key");
  // Linked into place only where no key stands yet (`keep_existing`), so a key another process
  // has just made is never replaced.
  auto file = FileReplacement::open(path, {.mode = 0600, .replace_read_only = true, .keep_existing = true});
  if (!file) return fail("key file: " + file.error());
  if (auto written = file->write(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())); !written)
    return fail("key file: " + written.error());
  if (auto committed = file->commit(); !committed) {
    // Another writer won; a damaged file is replaced so that saving keeps working.
    if (auto existing = read_key(path)) return *existing;
    // If nothing stands at the path, the commit failed for some other reason, and that error is
    // returned rather than retried.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return fail("key file: " + committed.error());
    // With the default of two, a damaged key file is removed and recreated at most twice, which
    // bounds the recursion.
    if (attempts_left == 0) return fail("key file: unreadable");
    std::filesystem::remove(path, ec);
    return load_or_create_key(attempts_left - 1);
  }
  return key;
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

}  // namespace

Result<std::string> protect_secret(std::string_view plain) {
  auto key = load_or_create_key();
  if (!key) return fail(key.error());
  // Layout: a 12-byte nonce, then ciphertext of the same length as the text (GCM adds no padding),
  // then a 16-byte tag; e.g. a 20-byte secret seals to 48 bytes before base64.
  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = sealed.data();
  unsigned char* body = sealed.data() + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1) return fail("no random bytes for the nonce");
  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) != 1)
    return fail("encryption failed");
  // Each call draws a new nonce, so protecting the same secret twice gives two different texts.
  return std::string(kMarker) + base64_encode(sealed);
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
  if (!stored.starts_with(kMarker)) return std::nullopt;
  auto sealed = base64_decode(stored.substr(kMarker.size()));
  // Nonce and tag must both be present; an empty secret seals to exactly 28 bytes.
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return std::nullopt;
  auto key = read_key(key_path());
  if (!key) return std::nullopt;
  const std::size_t size = sealed->size() - kNonceSize - kTagSize;
  const unsigned char* nonce = sealed->data();
  const unsigned char* body = sealed->data() + kNonceSize;
  std::vector<unsigned char> tag(body + size, body + size + kTagSize);
  std::string plain(size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  Cipher ctx(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &n, body, static_cast<int>(size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) != 1)
    return std::nullopt;
  return plain;
}

// The same path the key is read from and written to; the file may not exist yet.
std::optional<std::filesystem::path> secret_key_file() { return key_path(); }

}  // namespace vexo::platform
