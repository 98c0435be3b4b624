#pragma once
// Every file the launcher replaces goes through here: the bytes go to a temporary file beside
// the target, which is then renamed over it, so a reader never meets a half-written file.
//
// A temporary's name is short (it does not grow with the target's): ".vexo-{pid}-{n}.tmp". The
// first time a process makes a temporary in a folder, the temporaries of that exact form there
// that nobody has written to for more than a day (left by a crash or a kill) are removed; nothing
// else is ever touched, and a fresh one may belong to another launcher still writing it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vexo {

// Creates missing parent folders. The error is the system's text. `sync` flushes the bytes to
// the disk before the rename; bulk downloads skip it, since the rename alone already keeps a
// half-written file from ever standing under the target's name.
//
// An existing target that could not be written in place (read-only: no write permission, which
// also holds for root) is not replaced: the call fails with the system's text for writing it.
Status replace_file(const std::filesystem::path& target, std::string_view bytes, bool sync = true);
// The same for a file that holds a secret: the file and its temporary are 0600.
Status replace_secret_file(const std::filesystem::path& target, std::string_view bytes);

// How a file is written; the defaults are those of `replace_file`.
struct FileWrite {
  bool sync = true;                // flush the bytes to the disk before the rename
  std::uint32_t mode = 0644;       // of the new file, before the umask
  bool create_folders = true;      // make missing parent folders
  bool replace_read_only = false;  // an unpacked file may replace a read-only one an earlier unpack left
  bool sync_folder = false;        // flush the folder after the rename, so the new name survives a crash
  bool keep_existing = false;      // put the file in place only where no file stands yet
};
// Writes `bytes` in one go through a `FileReplacement`.
Status write_file(const std::filesystem::path& target, std::string_view bytes, const FileWrite& how);

// A file written in pieces (a download, an archive entry): `open` makes the temporary (created
// exclusively, never through a link), `write` adds to it, and only `commit` puts it in the
// target's place. One that is dropped uncommitted, or whose write or commit failed, is removed.
// Errors are the system's text.
class FileReplacement {
 public:
  static Result<FileReplacement> open(const std::filesystem::path& target, const FileWrite& how);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::string_view bytes);
  // Sets the mode the file will have, exactly (whatever the umask), before it is put in place.
  Status set_mode(std::uint32_t mode);
  // Renames the temporary over the target (with `keep_existing`: links it there, failing with
  // the system's text when a file already stands at the target).
  Status commit();

  std::uint64_t size() const { return size_; }  // bytes written so far
  // The open temporary, for reading back what was written; -1 once committed or dropped.
  int descriptor() const { return fd_; }

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd, const FileWrite& how);
  void discard();

  std::filesystem::path target_, temporary_;
  int fd_ = -1;
  FileWrite how_;
  std::uint64_t size_ = 0;
};

}  // namespace vexo
