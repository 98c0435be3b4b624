#include "os/folder_listing.hpp"

#include <windows.h>

#include <string>
#include <system_error>

namespace vexo::os {
namespace {

// The system's own conversion turns a lone surrogate, which a name may hold, into U+FFFD.
std::string utf8_name(const std::wstring& name) {
  if (name.empty()) return {};
  const int units = static_cast<int>(name.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, name.data(), units, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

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
    take(utf8_name(it->path().filename().native()));
  }
  return out;
}

}  // namespace vexo::os
