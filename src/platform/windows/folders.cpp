#include "platform/folders.hpp"

#include <shlobj.h>
#include <windows.h>

namespace vexo::platform {

// The roaming application-data known folder, with the default flags.
std::optional<std::filesystem::path> user_config_dir() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> found;
  if (SUCCEEDED(result) && folder && *folder) found = std::filesystem::path(folder);
  // Freed on failure too: the call may hand out a buffer either way.
  CoTaskMemFree(folder);
  return found;
}

}  // namespace vexo::platform
