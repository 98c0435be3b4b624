#pragma once
// How the Windows file calls report a failure: the Win32 code, kept for `last_error`.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>


namespace vexo::os {

// Keeps `code` as this thread's last failure; answers -1.
int failed_with(int code);
// The Win32 code behind a failed C runtime call (`error` is the errno it set).
int runtime_failure(int error);

// The path as the file calls take it past MAX_PATH: absolute, with "\\?\" (or "\\?\UNC\") in
// front once it is long; short paths go as they are.
std::wstring system_path(const std::filesystem::path& path);

// Runs `call` (true on success) again while another handle has the file open (a scanner, the
// search indexer, a running JVM) or Windows has not yet let go of a deleted name, for a few
// hundred milliseconds; answers 0 or the last Win32 code.
int while_in_use(const std::function<bool()>& call);

}  // namespace vexo::os
