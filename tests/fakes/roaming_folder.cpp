// The test programs' own data folder on Windows. The launcher asks the shell for the roaming
// application-data folder, which no environment variable moves; the tests move it for the user
// of their private wine prefix, and put it back.
#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "fakes/temp_dir.hpp"

namespace vexo::fakes {

std::filesystem::path redirect_roaming_folder(const std::filesystem::path& folder) {
  PWSTR old = nullptr;
  std::filesystem::path before;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &old)) && old) before = old;
  CoTaskMemFree(old);
  if (FAILED(SHSetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, folder.c_str()))) std::abort();
  return before;
}

}  // namespace vexo::fakes
#endif
