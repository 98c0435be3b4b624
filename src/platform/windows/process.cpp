#include "platform/process.hpp"

#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "platform/windows/command_line.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {
namespace {

// The process handles of started children, by process id. A child is waited for through the
// handle taken at its creation, so a process id reused after its exit is never waited on.
std::mutex children_mutex;
std::unordered_map<long, HANDLE> children;

}  // namespace

Result<ChildProcess> start_process(const ProcessOptions& options) {
  const std::wstring program = options.program.native();
  std::vector<std::wstring> arguments;
  arguments.reserve(options.arguments.size());
  for (const auto& argument : options.arguments) arguments.push_back(windows_system::widen(argument));
  std::wstring line = windows_system::command_line(program, arguments);
  const std::wstring dir = options.working_dir.native();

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
  const long id = static_cast<long>(info.dwProcessId);
  std::lock_guard lock(children_mutex);
  if (auto old = children.find(id); old != children.end()) CloseHandle(old->second);
  children[id] = info.hProcess;
  return ChildProcess(id);
}

Result<int> ChildProcess::wait() {
  if (id_ <= 0) return fail(windows_system::error_text(ERROR_INVALID_HANDLE));
  HANDLE process = nullptr;
  {
    std::lock_guard lock(children_mutex);
    if (auto found = children.find(id_); found != children.end()) {
      process = found->second;
      children.erase(found);
    }
  }
  if (!process) return fail(windows_system::error_text(ERROR_INVALID_HANDLE));
  DWORD code = 0;
  const bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  const DWORD error = waited ? 0 : GetLastError();
  CloseHandle(process);
  if (!waited) return fail(windows_system::error_text(error));
  id_ = -1;
  // An exit code is 32 bits; a crash's status (0xC0000005) reads as a negative int.
  return static_cast<int>(code);
}

}  // namespace vexo::platform
