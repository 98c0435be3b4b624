#pragma once
// One listing of a folder that says which entries are plainly there without a test per name.
#include <filesystem>
#include <functional>
#include <string_view>

namespace vexo::os {

struct FolderListing {
  bool opened = false;    // false: the folder could not be opened (see `missing`)
  bool missing = false;   // it is not there, or is no folder: nothing can be below it
};

// Calls `take` with the UTF-8 name of every entry whose type the listing vouches for: links
// (which may dangle) and entries of unknown type are left out.
FolderListing list_plain_entries(const std::filesystem::path& folder,
                                 const std::function<void(std::string_view)>& take);

}  // namespace vexo::os
