#pragma once
// The few descriptor-level file calls the lower layers need, on each system's own calls. Paths
// go to the system whole (wide on Windows). Descriptors are the C runtime's, in binary mode, and
// never inherited by child processes. Failures are the system's error codes (0 for success; see
// os/error_text.hpp), and a call that answers -1 leaves its code to `last_error()`. Paths past
// the old 260-character limit work on Windows too.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

namespace vexo::os {

// For reading; -1 on failure.
int open_for_reading(const std::filesystem::path& path);
// A new file for reading and writing, created exclusively and never through a link; -1 with
// on failure (`is_name_taken` when the name is taken). `mode` applies where the system has file modes.
int create_new_file(const std::filesystem::path& path, std::uint32_t mode);
// Flushes the file's bytes to the disk.
int sync_descriptor(int fd);
// Flushes a closed file's bytes to the disk, by its name; 0 or the errno value.
int sync_file(const std::filesystem::path& path);
// Flushes a folder's entries, so a new name survives a crash (nothing to do on Windows); 0 or
// the errno value.
int sync_folder(const std::filesystem::path& folder);
// Sets the file's mode exactly, whatever the umask (nothing to do on Windows).
int set_descriptor_mode(int fd, std::uint32_t mode);
// For reading without waiting: a FIFO or a device answers at once instead of blocking.
int open_without_waiting(const std::filesystem::path& path);
// Removes a file (never a folder, which fails); 0 or the code.
int remove_file(const std::filesystem::path& path);
// Renames a file or folder `from` to `to`, refusing (`is_name_taken`) where anything already
// stands at `to`.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Puts the file `from` in the place of `to` in one step, whether or not a file stands there: a
// kill at any moment leaves the old file or the new one.
int replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// On Windows the three above try again for a few hundred milliseconds while another handle holds
// the file open (a virus scanner, the search indexer, a running game), then fail.
// A folder entry's own size: a link counts with its own length, not its target's; 0 when unknown.
std::uint64_t own_size(const std::filesystem::path& path);
// EACCES or the like when this process may not write the existing file; 0 otherwise.
int write_access_error(const std::filesystem::path& path);

// Writes all of `bytes`, however many calls it takes; 0 or the code.
int write_all(int fd, std::string_view bytes);
// Reads at most `size` bytes: how many came, 0 at the end of the file, -1 on failure.
std::int64_t read_some(int fd, char* buffer, std::size_t size);
// Moves the descriptor back to the start of its file; 0 or the code.
int rewind_descriptor(int fd);
// Closes the descriptor; 0 or the code (the descriptor is gone either way).
int close_descriptor(int fd);

// What an open descriptor names.
struct DescriptorFacts {
  bool regular = false;  // a plain file
  bool folder = false;
  std::uint64_t size = 0;  // of a plain file
};
// The facts, or the code.
std::expected<DescriptorFacts, int> describe_descriptor(int fd);

// This process's id (a number the system gives no other running process).
std::uint64_t process_id();

// Names from archives come through as stored (UTF-8) while one of these is alive on the thread.
class Utf8NamesScope {
 public:
  Utf8NamesScope();
  ~Utf8NamesScope();
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;

 private:
  void* previous_ = nullptr;
};

}  // namespace vexo::os
