/*
 * Writes a ZIP archive by hand. For each entry, encode picks the method number, flags and version
 * needed, and produces the data bytes, mostly through the compressed helper with a libarchive
 * filter. bytes then writes each local header followed by its data and builds a matching central
 * directory record that holds the local header's offset. It ends with the end-of-central-directory
 * record, and every multi-byte field is little-endian via put16 and put32.
 */
#include "fakes/zip_builder.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fakes/compress.hpp"

namespace vexo::fakes {
namespace {

// The table-driven CRC-32 that ZIP headers carry, with its 256-entry table built once on the first
// call; the empty string gives 0.
std::uint32_t crc32(const std::string& data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct Encoded {
  std::uint16_t method;
  std::uint16_t flags;
  std::uint16_t version;
  std::string data;
};

Encoded encode(const ZipBuilderEntry& entry) {
  if (entry.deflated) return {8, 0, 20, entry.deflated->data};
  switch (entry.method) {
    case ZipMethod::Stored:
      return {0, 0, 10, entry.content};
    case ZipMethod::Deflate: {
      std::string gz = compressed(entry.content, archive_write_add_filter_gzip);
      // gzip output is a 10-byte header, the raw deflate stream and an 8-byte trailer. A zero flag
      // byte means there are no optional header fields, so cutting 10 and 18 bytes leaves exactly
      // the raw stream that method 8 expects. For a 30-byte gzip result, the entry data is bytes
      // 10 to 21.
      if (gz.size() < 18 || static_cast<unsigned char>(gz[3]) != 0) throw std::runtime_error("unexpected gzip header");
      return {8, 0, 20, gz.substr(10, gz.size() - 18)};
    }
    case ZipMethod::Bzip2:
      return {12, 0, 46, compressed(entry.content, archive_write_add_filter_bzip2)};
    case ZipMethod::Lzma: {
      // The zip form: LZMA SDK version, property size, the five property bytes, then the raw
      // stream (the .lzma header's 8-byte length left out); bit 1 says an end marker follows.
      std::string alone = compressed(entry.content, archive_write_add_filter_lzma);
      std::string data("\x09\x14\x05\x00", 4);
      data += alone.substr(0, 5);
      // The .lzma header is 5 property bytes followed by the 8-byte length, so the stream itself
      // starts at offset 13.
      data += alone.substr(13);
      return {14, 2, 63, data};
    }
    case ZipMethod::Xz:
      return {95, 0, 63, compressed(entry.content, archive_write_add_filter_xz)};
    case ZipMethod::Zstd:
      return {93, 0, 63, compressed(entry.content, archive_write_add_filter_zstd)};
  }
  return {0, 0, 10, entry.content};
}

// Little-endian: put16(out, 0x5821) appends the byte 0x21, then 0x58.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

ZipBuilder& ZipBuilder::add(std::string name, std::string content, ZipMethod method,
                            std::optional<std::uint32_t> unix_mode) {
  return add(ZipBuilderEntry{std::move(name), std::move(content), method, unix_mode, false});
}

ZipBuilder& ZipBuilder::add_folder(std::string name) {
  return add(ZipBuilderEntry{std::move(name), "", ZipMethod::Stored, 040755, false});
}

ZipBuilder& ZipBuilder::add_encrypted(std::string name, std::string content) {
  return add(ZipBuilderEntry{std::move(name), std::move(content), ZipMethod::Stored, std::nullopt, true});
}

ZipBuilder& ZipBuilder::add_deflated(std::string name, ZipDeflated deflated) {
  ZipBuilderEntry entry{std::move(name), "", ZipMethod::Deflate, std::nullopt, false};
  entry.deflated = std::move(deflated);
  return add(std::move(entry));
}

// Every other add helper funnels here, and entries keep the order they were added in, which is
// their order in the archive.
ZipBuilder& ZipBuilder::add(ZipBuilderEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

std::string ZipBuilder::bytes() const {
  std::string out, central;
  for (const auto& entry : entries_) {
    Encoded enc = encode(entry);
    std::uint16_t flags = enc.flags | 0x0800;  // names are UTF-8
    std::string data = enc.data;
    if (entry.encrypted) {
      flags |= 1;
      // Putting the twelve bytes into data makes the compressed size in both headers count them.
      data = std::string(12, '\x5a') + data;  // a traditional encryption header, never decrypted
    }
    // The CRC and uncompressed size come from the preset for a deflated entry and otherwise from
    // the plain content, even when the entry is flagged encrypted.
    const std::uint32_t crc = entry.deflated ? entry.deflated->crc : crc32(entry.content);
    const std::uint32_t size =
        entry.deflated ? entry.deflated->size : static_cast<std::uint32_t>(entry.content.size());
    // The start of the local header, recorded for the central directory entry that points back to
    // it.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, enc.version);
    put16(out, flags);
    put16(out, enc.method);
    put16(out, 0);       // time
    put16(out, 0x5821);  // date: 2024-01-01
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name;
    out += data;

    bool unix = entry.unix_mode.has_value();
    put32(central, 0x02014b50);
    // The high byte of the version-made-by field names the host system; a Unix host is what lets
    // readers take the mode from the external attributes.
    put16(central, unix ? (3u << 8) | 63 : 63);  // made by Unix, or by MS-DOS
    put16(central, enc.version);
    put16(central, flags);
    put16(central, enc.method);
    put16(central, 0);
    put16(central, 0x5821);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(data.size()));
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(entry.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // A Unix mode fills the upper 16 bits, so 0100755 becomes 0100755 << 16. Without a mode, a
    // name ending in a slash gets the MS-DOS folder attribute 0x10.
    std::uint32_t external = unix ? (*entry.unix_mode << 16) : (entry.name.ends_with('/') ? 0x10 : 0);
    put32(central, external);
    put32(central, offset);
    central += entry.name;
  }
  // The end record gives the entry count for this disk and in total, then the directory's size and
  // where it starts.
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// A folder-creation error is not checked here: a missing folder shows up as a stream that failed
// to open, so the result is false.
bool ZipBuilder::write_to(const std::string& path) const {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::string data = bytes();
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(file);
}

}  // namespace vexo::fakes
