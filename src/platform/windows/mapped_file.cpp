/*
 * Maps a file, open as a C runtime descriptor, read-only into memory through its system handle;
 * unmap releases the view and leaves the object empty.
 */
#include "platform/mapped_file.hpp"

#include <windows.h>
#include <io.h>

#include "platform/windows/system_text.hpp"

namespace vexo::platform {

Result<MappedFile> MappedFile::of(int fd) {
  // The descriptor still owns this handle, so it is never closed here.
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return fail(windows_system::last_error_text());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return fail(windows_system::last_error_text());
  // An empty file cannot be mapped; its view is simply empty.
  if (size.QuadPart == 0) return MappedFile(nullptr, 0);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return fail(windows_system::last_error_text());
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // Taken before CloseHandle, which may overwrite the last error.
  const auto error = windows_system::last_error_text();
  // The view keeps the mapping alive.
  CloseHandle(mapping);
  if (!data) return fail(error);
  return MappedFile(data, static_cast<std::size_t>(size.QuadPart));
}

void MappedFile::unmap() {
  if (data_) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vexo::platform
