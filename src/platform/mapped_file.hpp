#pragma once
// A read-only view of a whole open file, mapped rather than read: the pages come from the page
// cache as they are touched, so a large file is looked at without being copied into memory.
#include <cstddef>
#include <string_view>

#include "util/result.hpp"

namespace vexo::platform {

class MappedFile {
 public:
  // Maps the file open at `fd` (which must allow reading) from its start to its current end.
  // The descriptor is not kept. The error is the system's text.
  static Result<MappedFile> of(int fd);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void unmap();  // each system's own; leaves the view empty
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vexo::platform
