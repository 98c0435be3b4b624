#include "platform/file_manager.hpp"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/windows/command_line.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {
namespace {

std::mutex program_mutex;
std::filesystem::path program = L"explorer";

}  // namespace

void set_file_manager_program(std::filesystem::path replacement) {
  std::lock_guard lock(program_mutex);
  program = std::move(replacement);
}

Status open_in_file_manager(const std::filesystem::path& folder) {
  std::wstring file;
  {
    std::lock_guard lock(program_mutex);
    file = program.native();
  }
  std::wstring line = windows_system::command_line(file, {folder.native()});
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // No application name: "explorer" is found the way the system finds a command's program.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return fail(windows_system::last_error_text());
  // Nobody waits for the file manager.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace vexo::platform
