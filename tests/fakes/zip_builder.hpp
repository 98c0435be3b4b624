#pragma once
// Builds ZIP archives byte for byte in tests, so that entries with any name, compression method,
// Unix mode or encryption flag can be served or written (jars, runtimes, modpacks).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::fakes {

enum class ZipMethod { Stored, Deflate, Bzip2, Lzma, Xz, Zstd };

// Content already deflated elsewhere (one too large to hold decoded), with its CRC-32 and size.
struct ZipDeflated {
  std::string data;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
};

struct ZipBuilderEntry {
  std::string name;
  std::string content;
  ZipMethod method = ZipMethod::Deflate;
  std::optional<std::uint32_t> unix_mode;  // full st_mode (e.g. 0100755); none: an MS-DOS entry
  bool encrypted = false;                  // flagged as encrypted; the content is then unreadable
  std::optional<ZipDeflated> deflated;     // stands for `content` and `method` when given
};

class ZipBuilder {
 public:
  ZipBuilder& add(std::string name, std::string content, ZipMethod method = ZipMethod::Deflate,
                  std::optional<std::uint32_t> unix_mode = std::nullopt);
  ZipBuilder& add_folder(std::string name);  // name ends in "/"
  ZipBuilder& add_encrypted(std::string name, std::string content);
  ZipBuilder& add_deflated(std::string name, ZipDeflated deflated);
  ZipBuilder& add(ZipBuilderEntry entry);
  std::string bytes() const;
  // Writes the archive to a file (parents created); false on failure.
  bool write_to(const std::string& path) const;

 private:
  std::vector<ZipBuilderEntry> entries_;
};

}  // namespace vexo::fakes
