#include "os/folder_listing.hpp"

#include <windows.h>

#include <string>
#include <system_error>

#include "os/windows/failure.hpp"
#include "os/windows/text.hpp"

namespace vexo::os {

// FindFirstFileExW hands each entry's attributes with its name, so links (reparse points) are
// known without a call of their own, and takes the long form of a path past 260 characters,
// which the runtime library's folder listing does not.
FolderListing list_plain_entries(const std::filesystem::path& folder,
                                 const std::function<void(std::string_view)>& take) {
  FolderListing out;
  const std::wstring pattern = system_path(folder / L"*");
  WIN32_FIND_DATAW entry{};
  const HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(system_path(folder).c_str());
    out.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
                  attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return out;
  }
  out.opened = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    take(utf8_of(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return out;
}

}  // namespace vexo::os
