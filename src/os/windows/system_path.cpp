#include <windows.h>

#include <chrono>
#include <thread>

#include "os/windows/failure.hpp"

namespace vexo::os {

std::wstring system_path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  // Folder limits are shorter than a file's (248 for CreateDirectoryW); past those the long form.
  if (text.size() < 240 || text.starts_with(L"\\\\?\\")) return text;
  const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (size == 0) return text;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(text.c_str(), size, full.data(), nullptr));
  // The long form takes no "/", ".", or ".."; the full name has none of them left.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

int while_in_use(const std::function<bool()>& call) {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 500ms;
  auto pause = 5ms;
  for (;;) {
    if (call()) return 0;
    const DWORD error = GetLastError();
    const bool in_use = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                        error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE ||
                        error == ERROR_DELETE_PENDING;
    if (!in_use || std::chrono::steady_clock::now() >= give_up) return static_cast<int>(error);
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms);
  }
}

}  // namespace vexo::os
