#pragma once
// SHA-1 and SHA-256 as lower-case hexadecimal.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
// The digest of a whole file; absent when the file cannot be read.
std::optional<std::string> file_sha1_hex(const std::filesystem::path& path);
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);
enum class DigestKind { Sha1, Sha256 };
// The digest of bytes that come in pieces.
class DigestStream {
 public:
  explicit DigestStream(DigestKind kind = DigestKind::Sha1);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given; the stream is spent.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Expected digests are compared without regard to letter case.
bool digest_equals(std::string_view a, std::string_view b);

}  // namespace vexo
