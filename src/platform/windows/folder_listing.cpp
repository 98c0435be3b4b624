#include "platform/folder_listing.hpp"

#include <system_error>

#include "util/utf8_path.hpp"

namespace vexo::platform {

// The listing carries each entry's attributes, so links (reparse points) are known without a
// test of their own.
FolderListing list_plain_entries(const std::filesystem::path& folder,
                                 const std::function<void(std::string_view)>& take) {
  FolderListing out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) {
    out.missing = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
                  !std::filesystem::is_directory(folder);
    return out;
  }
  out.opened = true;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_symlink(type_error) || type_error) continue;
    take(path_to_utf8(it->path().filename()));
  }
  return out;
}

}  // namespace vexo::platform
