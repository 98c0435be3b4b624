// A stand-in for the game's Java program: writes down how it was started, one fact a line, to the
// file named by VEXO_RECORD_TO: its working folder, its console, then each argument as the C
// runtime split the command line. Exits with the code in VEXO_RECORD_EXIT.
//
// The console line tells what CREATE_NO_WINDOW does in a way wine shows too: a console program
// started with it gets a console of its own and no window ("own console, no window"); started
// without it, it shares its parent's console ("shared console") or, where the parent has none,
// as under wine's test run, gets a shown one on Windows and none under wine ("no console").
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  const wchar_t* to = _wgetenv(L"VEXO_RECORD_TO");
  if (!to) return 100;
  FILE* out = _wfopen(to, L"wb");
  if (!out) return 101;
  auto line = [&](std::wstring_view text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    std::fprintf(out, "%s\n", utf8.c_str());
  };
  wchar_t dir[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, dir);
  line(dir);
  DWORD attached[8];
  const DWORD count = GetConsoleProcessList(attached, 8);
  bool shared = false;
  for (DWORD i = 0; i < count && i < 8; ++i) shared |= attached[i] != GetCurrentProcessId();
  const HWND window = GetConsoleWindow();
  if (count == 0) line(L"no console");
  else if (shared) line(L"shared console");
  else if (window && IsWindowVisible(window)) line(L"own console, shown");
  else line(L"own console, no window");
  for (int i = 1; i < argc; ++i) line(argv[i]);
  std::fclose(out);
  const wchar_t* code = _wgetenv(L"VEXO_RECORD_EXIT");
  return code ? _wtoi(code) : 0;
}
