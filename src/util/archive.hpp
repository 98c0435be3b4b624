#pragma once
// Reading archives over libarchive: ZIP (jars, .mrpack, one form of the Java runtime) and
// gzip-compressed tar (the other form). Entries are known by index in their stored order and by exact
// stored name; contents are streamed in pieces (to a file or any sink) or, for small entries, read
// whole. ZIP entries stored, deflate, bzip2, LZMA, xz and zstd are decoded.
//
// An archive keeps one decoder positioned after the entry read last, so reading the entries in
// order costs one pass; going back restarts from the beginning. Not for use by two threads at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

struct archive;  // libarchive's reader

namespace vexo {

enum class ArchiveFormat { Zip, TarGz };

// `Special`: a device, FIFO or socket, which carries no content.
enum class ArchiveEntryKind { File, Directory, Symlink, Hardlink, Special };

struct ArchiveEntry {
  std::string name;            // as stored (UTF-8 names as such); libarchive turns ZIP backslashes into "/"
  std::uint64_t size = 0;      // uncompressed size as recorded
  ArchiveEntryKind kind = ArchiveEntryKind::File;  // a stored name ending with "/" is a Directory
  std::string link_target;     // a symbolic link's target text, or a hard link's stored name
  bool encrypted = false;      // its content cannot be read
  std::uint32_t permissions = 0;  // rwx bits of a Unix-made archive (0 when none are stored)
};

// The entry an `Archive::each_entry` pass stands on.
class ArchivePass {
 public:
  // Streams the entry's content to `target` as `Archive::extract` does; only while it is visited.
  Status extract(const std::filesystem::path& target, std::uint32_t permissions);

 private:
  friend class Archive;
  explicit ArchivePass(::archive* reader) : reader_(reader) {}
  ::archive* reader_;
};

class Archive {
 public:
  // Opens a file: the system's error text when it cannot be opened, the reader's text when it is
  // not an archive of that format. The file is opened once and read through that descriptor.
  static Result<Archive> open_file(const std::filesystem::path& path, ArchiveFormat format = ArchiveFormat::Zip);
  // Reads the file of an open descriptor, which the archive takes (closed with it, also on
  // failure), so what a caller checked on it is what is read.
  static Result<Archive> open_descriptor(int fd, ArchiveFormat format = ArchiveFormat::Zip);
  // Reads an archive held in memory.
  static Result<Archive> open_bytes(std::string bytes, ArchiveFormat format = ArchiveFormat::Zip);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  std::size_t size() const { return entries_.size(); }
  const std::vector<ArchiveEntry>& entries() const { return entries_; }
  const ArchiveEntry& entry(std::size_t index) const { return entries_.at(index); }
  // The first entry whose stored name equals `name` byte for byte.
  std::optional<std::size_t> find(std::string_view name) const;

  // The decoded content handed to `sink` piece by piece as it is decoded (never held whole); the
  // reader's error text on failure (encrypted, damaged, bad CRC), or the sink's own.
  using Sink = std::function<Status(std::string_view)>;
  Status read_to(std::size_t index, const Sink& sink);
  // The whole decoded content, for the small entries that are parsed in memory; what it holds
  // grows with the bytes decoded, not with the size the entry claims.
  Result<std::string> read(std::size_t index);
  Result<std::string> read(std::string_view name);
  // Streams an entry to `target`, replacing what is there, through a temporary file beside it
  // (the folder must exist). On POSIX, non-zero `permissions` (rwx bits only: setuid, setgid and
  // sticky are dropped) are the new file's mode exactly, whatever the umask, so unpacked programs
  // can run; 0 gives 0644. The error is the system's text or the reader's.
  Status extract(std::size_t index, const std::filesystem::path& target, std::uint32_t permissions);

  // One pass over an archive file: each entry in stored order, its content read only where
  // `visit` extracts it, so a compressed tar is decoded once. Open failures as for `open_file`;
  // a damaged header ends the pass with the reader's text, a failed visit with its own.
  using Visit = std::function<Status(const ArchiveEntry&, ArchivePass&)>;
  static Status each_entry(const std::filesystem::path& path, ArchiveFormat format, const Visit& visit);

 private:
  struct Source;
  struct Cursor;
  explicit Archive(std::unique_ptr<Source> source);
  Status index_entries();

  std::unique_ptr<Source> source_;
  std::unique_ptr<Cursor> cursor_;
  std::vector<ArchiveEntry> entries_;
};

// A stored name that is a safe relative path (`relative_path_is_safe`), as the relative path it
// names: "." parts dropped and ".." parts folded (the folder itself is the empty path); none for
// any other name.
std::optional<std::filesystem::path> archive_entry_path(std::string_view name);

}  // namespace vexo
