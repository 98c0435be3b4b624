/*
 * Lists a folder with readdir and passes on each entry whose d_type names a definite kind,
 * skipping links and unknown types.
 */
#include "os/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::os {

FolderListing list_plain_entries(const std::filesystem::path& folder,
                                 const std::function<void(std::string_view)>& take) {
  FolderListing out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    // Only a missing path or a non-folder along it counts as missing; other failures, such as
    // EACCES, leave both flags false.
    out.missing = errno == ENOENT || errno == ENOTDIR;
    return out;
  }
  out.opened = true;
  // Without search permission on the folder nothing is reported, though `opened` is true.
  if (::faccessat(::dirfd(dir), ".", X_OK, AT_EACCESS) == 0) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) continue;
      take(entry->d_name);
    }
  }
  ::closedir(dir);
  return out;
}

}  // namespace vexo::os
