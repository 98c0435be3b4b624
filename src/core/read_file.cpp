/*
 * Reads a file's bytes through the os layer's descriptors. The path form opens, reads and closes
 * the file; the descriptor form reserves the reported size, then appends 64 KiB reads until end of
 * file. A failed read discards everything read so far.
 */
#include "core/read_file.hpp"

#include "os/file_io.hpp"

namespace vexo::core {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = os::open_for_reading(path);
  if (fd < 0) return std::nullopt;
  auto text = read_whole_file(fd);
  (void)os::close_descriptor(fd);
  return text;
}

std::optional<std::string> read_whole_file(int fd) {
  std::string text;
  // One allocation for the whole file (a large asset index or version JSON).
  if (auto facts = os::describe_descriptor(fd); facts && facts->size > 0)
    text.reserve(static_cast<std::size_t>(facts->size));
  char buffer[65536];
  for (;;) {
    const auto n = os::read_some(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace vexo::core
