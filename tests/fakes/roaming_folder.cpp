// The test programs' own data folder on Windows. The launcher asks the shell for the roaming
// application-data folder, which no environment variable moves; the tests point the user's
// shell folder setting at their own folder (in the private wine prefix they run in), and put
// the old one back.
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>

#include "fakes/temp_dir.hpp"

namespace vexo::fakes {
namespace {

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring read_setting(HKEY key) {
  wchar_t value[4096];
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueExW(key, L"AppData", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
    return {};
  return std::wstring(value, size / sizeof(wchar_t)).c_str();
}

}  // namespace

std::filesystem::path redirect_roaming_folder(const std::filesystem::path& folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    std::abort();
  std::wstring before = read_setting(key);
  // A test folder left there by a run that was killed is no setting to put back.
  if (before.find(L"vexo-test-") != std::wstring::npos) before.clear();
  const std::wstring& now = folder.native();
  if (now.empty()) {
    RegDeleteValueW(key, L"AppData");  // back to the prefix's own default
    RegCloseKey(key);
    return before;
  }
  if (RegSetValueExW(key, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(now.c_str()),
                     static_cast<DWORD>((now.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    std::abort();
  RegCloseKey(key);
  return before;
}

}  // namespace vexo::fakes
#endif
