// The shell's own association for the target, through ShellExecuteExW: the target is handed
// over as one string, never parsed by a command interpreter.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/opener.hpp"
#include "platform/windows/system_text.hpp"

namespace vexo::platform {

Status open_with_system(std::string_view target) {
  if (target.empty()) return fail("nothing to open");
  // Refused as on every system, so a target means the same wherever it is opened.
  if (target.starts_with('-')) return fail("cannot open \"" + std::string(target) + "\"");
  const std::wstring file = windows_system::widen(target);
  // Shell extensions that serve an association may be COM objects. A thread whose COM is set
  // up already in another model keeps it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error dialogs: a failure comes back as text. NOASYNC: this thread may end right after.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&info);
  const DWORD error = opened ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!opened) return fail("ShellExecuteExW: " + windows_system::error_text(error));
  return {};
}

}  // namespace vexo::platform
