#include "platform/process.hpp"

#include <windows.h>

#include "platform/windows/command_line.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {

Result<ChildProcess> start_process(const ProcessOptions& options) {
  const std::wstring program = options.program.native();
  std::vector<std::wstring> arguments;
  arguments.reserve(options.arguments.size());
  for (const auto& argument : options.arguments) arguments.push_back(windows_system::widen(argument));
  std::wstring line = windows_system::command_line(program, arguments);
  std::wstring dir = options.working_dir.native();
  // CreateProcessW takes a working folder of fewer than MAX_PATH - 1 characters; a longer one
  // goes by its short name where the volume keeps short names, or is refused here, naming it.
  if (dir.size() >= MAX_PATH - 1) {
    std::wstring short_name(dir.size() + 1, L'\0');
    const DWORD length = GetShortPathNameW(dir.c_str(), short_name.data(), static_cast<DWORD>(short_name.size()));
    if (length == 0 || length >= MAX_PATH - 1)
      return fail(windows_system::narrow(dir) + ": " + windows_system::error_text(ERROR_FILENAME_EXCED_RANGE));
    short_name.resize(length);
    dir = std::move(short_name);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const DWORD flags = options.no_console_window ? CREATE_NO_WINDOW : 0;
  // No handle inheritance: an inherited socket would keep the launcher's ports busy after it
  // exits. The standard streams are not redirected; the environment is ours.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup, &info))
    return fail(windows_system::last_error_text());
  CloseHandle(info.hThread);
  return ChildProcess(static_cast<long>(info.dwProcessId), reinterpret_cast<std::intptr_t>(info.hProcess));
}

Result<int> ChildProcess::wait() {
  if (handle_ == -1) return fail(windows_system::error_text(ERROR_INVALID_HANDLE));
  const auto process = reinterpret_cast<HANDLE>(handle_);
  DWORD code = 0;
  const bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  const DWORD error = waited ? 0 : GetLastError();
  // Waited for once: the handle goes either way.
  release();
  if (!waited) return fail(windows_system::error_text(error));
  // An exit code is 32 bits; a crash's status (0xC0000005) reads as a negative int.
  return static_cast<int>(code);
}

void ChildProcess::release() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  id_ = -1;
}

}  // namespace vexo::platform
