#include "platform/mapped_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

namespace vexo::platform {

Result<MappedFile> MappedFile::of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(os::os_error_text(errno));
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return MappedFile(nullptr, 0);  // an empty mapping is refused by the system
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return fail(os::os_error_text(errno));
  // Read once from start to end.
  ::madvise(data, size, MADV_SEQUENTIAL);
  return MappedFile(data, size);
}

void MappedFile::unmap() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vexo::platform
