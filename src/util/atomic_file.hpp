#pragma once
// Every file the launcher replaces goes through here: the bytes go to a temporary file beside
// the target, which is then renamed over it, so a reader never meets a half-written file.
//
// A temporary's name is short (it does not grow with the target's) and names the process that
// made it: ".vexo-{pid}-{start}-{n}.tmp", {start} being the process's start time, so that a reused
// process id is not taken for the writer. The first time a process makes a temporary in a folder,
// the ones there whose process no longer runs (left by a crash or a kill) are removed first; later
// writes there skip the listing, which would otherwise grow with every file a batch adds.
#include <cstdint>
#include <filesystem>
#include <optional>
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
// The same for a file that holds a secret: the file and its temporary are created 0600.
Status replace_secret_file(const std::filesystem::path& target, std::string_view bytes);

// How `write_file` writes; the defaults are those of `replace_file`.
struct FileWrite {
  bool sync = true;                // flush the bytes to the disk before the rename
  std::uint32_t mode = 0644;       // of the new file, before the umask
  bool create_folders = true;      // make missing parent folders
  bool replace_read_only = false;  // an unpacked file may replace a read-only one an earlier unpack left
};
// The one writer behind the others: the bytes go to an exclusive, never-followed temporary beside
// `target`, which is renamed over it.
Status write_file(const std::filesystem::path& target, std::string_view bytes, const FileWrite& how);

// `write_file` for bytes that come in pieces (a download): `open` makes the temporary, `write`
// adds to it, and only `commit` puts it in the target's place. One that is dropped uncommitted,
// or whose write or commit failed, is removed. Errors are the system's text.
class FileReplacement {
 public:
  static Result<FileReplacement> open(const std::filesystem::path& target, const FileWrite& how);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status write(std::string_view bytes);
  Status commit();

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd, bool sync);
  void discard();

  std::filesystem::path target_, temporary_;
  int fd_;
  bool sync_;
};

// A unique temporary name beside `target` (same folder, so a rename stays on one file system).
// The first one in a folder removes the folder's leftover temporaries of processes that no longer run.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);
// Renames `temporary` over `target`; on failure the temporary file is removed.
Status commit_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

// The writer named by a temporary's name; nothing for any other name. Names of the earlier form
// ".{target}.tmp-{pid}-{n}" are recognised too (they carry no start time).
struct TemporaryOwner {
  long pid = 0;
  std::optional<std::uint64_t> start;
};
std::optional<TemporaryOwner> temporary_owner(std::string_view name);
// Whether the process that made a temporary still runs.
bool temporary_owner_alive(const TemporaryOwner& owner);
// Removes the temporaries in `folder` whose process no longer runs; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder);

// Writes all of `bytes` to `fd`, through short writes and interruptions; the system's text on failure.
Status write_all(int fd, std::string_view bytes);

// The system's error text in the form "{message} (os error {code})".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& error);

}  // namespace vexo
