#include "core/read_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_io.hpp"

namespace vexo::core {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = os::open_for_reading(path);
  if (fd < 0) return std::nullopt;
  auto text = read_whole_file(fd);
  ::close(fd);
  return text;
}

std::optional<std::string> read_whole_file(int fd) {
  std::string text;
  // One allocation for the whole file (a large asset index or version JSON).
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace vexo::core
