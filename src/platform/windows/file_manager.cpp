#include "platform/file_manager.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/command_line.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {

// By its full path in the Windows folder: a bare "explorer" would be searched for in the
// launcher's own folder and the current one first.
std::filesystem::path system_file_manager() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length > folder.size()) {
    folder.resize(length);
    length = GetSystemWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  folder.resize(length);
  return std::filesystem::path(folder) / L"explorer.exe";
}

Status open_in_file_manager(const std::filesystem::path& folder) {
  const std::wstring file = file_manager_program().native();
  std::wstring line = windows_system::command_line(file, {folder.native()});
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return fail(windows_system::last_error_text());
  // Nobody waits for the file manager.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace vexo::platform
