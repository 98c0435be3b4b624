// The Windows platform layer against the real system calls (run under wine in CI).
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_manager.hpp"
#include "platform/folders.hpp"
#include "platform/game_target.hpp"
#include "platform/opener.hpp"
#include "platform/process.hpp"
#include "platform/secret_checks.hpp"
#include "platform/secret_store.hpp"
#include "platform/windows/system_text.hpp"
#include "util/utf8_path.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  // The process id and a per-process counter keep concurrent runs, and several folders within one
  // run, apart; the Cyrillic part makes every path non-ASCII.
  TempFolder() {
    path_ = fs::temp_directory_path() / (L"vexo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                         std::to_wstring(counter_++) + L"-Папка");
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::vector<std::string> read_lines(const fs::path& file) {
  // A missing file gives an empty vector, which the polling loop further down relies on while the
  // record does not exist yet.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorder built beside this test program.
fs::path recorder() {
  // The test program's own path, used to find record_args.exe in the same folder.
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return fs::path(self).parent_path() / L"record_args.exe";
}

TEST(WindowsFolders, TheConfigFolderIsTheRoamingApplicationDataFolder) {
  auto folder = user_config_dir();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_EQ(folder->filename(), L"Roaming");
}

TEST(WindowsGameTarget, TheBuildPicksTheWindowsTable) {
  // Comparing addresses requires the very same table object, not an equal copy.
  EXPECT_EQ(&game_target(), &windows_x64_target());
}

TEST(WindowsSecretStore, RoundTripsThroughDataProtection) {
  secret_checks::expect_round_trips();
  EXPECT_EQ(secret_key_file(), std::nullopt) << "the system keeps the key";
}

TEST(WindowsSecretStore, PlainTamperedOrForeignValuesDoNotOpen) {
  secret_checks::expect_plain_and_tampered_values_do_not_open();
}

TEST(WindowsProcess, StartsTheProgramWithItsArgumentsFolderAndNoConsole) {
  TempFolder work;
  const fs::path record = work.path() / "record.txt";
  // The recorder writes its record to this path and, judging by the test, exits with the code in
  // VEXO_RECORD_EXIT.
  SetEnvironmentVariableW(L"VEXO_RECORD_TO", record.c_str());
  SetEnvironmentVariableW(L"VEXO_RECORD_EXIT", L"7");
  // The arguments hold semicolons with a blank, an empty one, quotes, a trailing backslash and
  // Cyrillic text.
  const std::vector<std::string> arguments = {"-cp", "a.jar;b c.jar;libs\\d.jar", "", "say \"hi\"",
                                              "C:\\trailing\\", "Игрок"};
  auto child = start_process({.program = recorder(), .arguments = arguments, .working_dir = work.path()});
  ASSERT_TRUE(child) << child.error();
  auto code = child->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 7);
  auto lines = read_lines(record);
  // The record holds the working folder, then the console state, then one line per argument: six
  // arguments give eight lines.
  ASSERT_EQ(lines.size(), arguments.size() + 2);
  // The record is UTF-8, so it is widened before being compared with the wide path.
  EXPECT_EQ(fs::path(windows_system::widen(lines[0])), work.path());
  EXPECT_EQ(lines[1], "own console, no window");
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(lines[i + 2], arguments[i]) << i;
  // Cleared so that the recorder in later tests exits with 0, as they expect.
  SetEnvironmentVariableW(L"VEXO_RECORD_EXIT", nullptr);
}

// The other side of the console line, so that it is the flag that gives a console of its own
// without a window: started without it, the child shares this program's console where there is
// one (under wine's test run there is none, and the child has none either).
TEST(WindowsProcess, WithoutTheFlagTheChildHasNoHiddenConsoleOfItsOwn) {
  TempFolder work;
  const fs::path record = work.path() / "record.txt";
  SetEnvironmentVariableW(L"VEXO_RECORD_TO", record.c_str());
  // No arguments are given, so the record has just the folder and console lines.
  auto child = start_process({.program = recorder(), .working_dir = work.path(), .no_console_window = false});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->wait(), 0);
  auto lines = read_lines(record);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[1], "own console, no window");
  DWORD ours[4];
  // GetConsoleProcessList returns 0 when this program has no console, and only then is sharing
  // left unchecked.
  if (GetConsoleProcessList(ours, 4) > 0) {
    EXPECT_EQ(lines[1], "shared console");
  }
}

TEST(WindowsProcess, AMissingProgramOrFolderIsTheSystemsError) {
  TempFolder work;
  auto missing = start_process({.program = work.path() / "missing.exe", .working_dir = work.path()});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();
  // A missing working folder must fail with some system error; its code is not pinned.
  auto no_folder = start_process({.program = recorder(), .working_dir = work.path() / "gone"});
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().find("(os error ") != std::string::npos) << no_folder.error();
}

// Past the old limit of 260 characters the working folder is taken by its short name, or the
// start fails at once naming it.
TEST(WindowsProcess, AWorkingFolderOf300CharactersStartsTheProgramOrIsNamed) {
  TempFolder work;
  fs::path folder = work.path();
  while (folder.native().size() < 300)
    folder /= std::wstring(std::min<std::size_t>(300 - folder.native().size() - 1, 80), L'w');
  ASSERT_EQ(folder.native().size(), 300u);
  fs::create_directories(folder);
  const fs::path record = work.path() / "record.txt";
  SetEnvironmentVariableW(L"VEXO_RECORD_TO", record.c_str());
  auto child = start_process({.program = recorder(), .working_dir = folder});
  // When the start fails, the message must begin with the folder in UTF-8 followed by ": ".
  if (!child) {
    EXPECT_TRUE(child.error().starts_with(windows_system::narrow(folder.native()) + ": ")) << child.error();
    return;
  }
  EXPECT_EQ(child->wait(), 0);
  auto lines = read_lines(record);
  ASSERT_GE(lines.size(), 2u);
  // equivalent rather than equality, since the child may report the folder by its short name.
  EXPECT_TRUE(fs::equivalent(fs::path(windows_system::widen(lines[0])), folder)) << lines[0];
}

TEST(WindowsProcess, AChildIsWaitedForOnce) {
  TempFolder work;
  SetEnvironmentVariableW(L"VEXO_RECORD_TO", (work.path() / "r.txt").c_str());
  auto child = start_process({.program = recorder(), .working_dir = work.path()});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->wait(), 0);
  // The second wait must fail, because the child was already waited for.
  EXPECT_FALSE(child->wait());
}

TEST(WindowsFileManager, GetsTheFolderAsOneArgument) {
  TempFolder work;
  const fs::path record = work.path() / "record.txt";
  SetEnvironmentVariableW(L"VEXO_RECORD_TO", record.c_str());
  const fs::path folder = work.path() / L"with blanks & \"quotes\"";
  set_file_manager_program(recorder());
  auto opened = open_in_file_manager(folder);
  set_file_manager_program({});
  ASSERT_TRUE(opened) << opened.error();
  // Not waited for: the record appears when the child is done.
  for (int i = 0; i < 2400 && read_lines(record).size() < 3; ++i) Sleep(25);
  auto lines = read_lines(record);
  ASSERT_EQ(lines.size(), 3u);
  // The third line is the single argument, and it must be the whole folder path.
  EXPECT_EQ(windows_system::widen(lines[2]), folder.native());
}

TEST(WindowsFileManager, ReportsAProgramThatCannotStart) {
  set_file_manager_program(L"C:\\nonexistent\\file-manager.exe");
  auto started = open_in_file_manager(L"C:\\");
  // Restored before asserting, so a failure cannot leave the override behind.
  set_file_manager_program({});
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().find("(os error ") != std::string::npos) << started.error();
}

TEST(WindowsFileManager, IsTheExplorerOfTheWindowsFolder) {
  wchar_t windows_folder[MAX_PATH];
  // The returned length excludes the terminating null, so it bounds the string built below.
  const UINT length = GetSystemWindowsDirectoryW(windows_folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  const fs::path program = file_manager_program();
  EXPECT_TRUE(program.is_absolute()) << program;
  EXPECT_EQ(program, fs::path(std::wstring(windows_folder, length)) / L"explorer.exe");
  EXPECT_TRUE(fs::is_regular_file(program)) << program;
}

// The opener sets COM up for the shell and leaves each thread's COM as it found it: a fresh
// thread has none afterwards, a thread in the other model keeps it.
TEST(WindowsOpener, LeavesEachThreadsComAsItFoundIt) {
  const std::string missing = path_to_utf8(fs::temp_directory_path() / L"vexo-no-such-file.vexo-none");
  // Both results start failed, so a thread that returns early cannot pass as S_OK or S_FALSE.
  HRESULT after_fresh = E_FAIL, after_multithreaded = E_FAIL;
  std::string fresh_error, multithreaded_error;
  std::thread([&] {
    auto opened = open_with_system(missing);
    fresh_error = opened ? "" : opened.error();
    // S_OK here means COM was not left set up on this thread by the opener.
    after_fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Every successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
    if (SUCCEEDED(after_fresh)) CoUninitialize();
  }).join();
  std::thread([&] {
    // This thread enters the multithreaded model first, and the opener must leave it there.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    auto opened = open_with_system(missing);
    multithreaded_error = opened ? "" : opened.error();
    // S_FALSE means COM is still set up in the same model.
    after_multithreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(after_multithreaded)) CoUninitialize();
    // Balances the thread's own setup made before calling the opener.
    CoUninitialize();
  }).join();
  // The file does not exist, so both opens fail with the shell call's name at the front of the
  // error.
  EXPECT_TRUE(fresh_error.starts_with("ShellExecuteExW: ")) << fresh_error;
  EXPECT_TRUE(multithreaded_error.starts_with("ShellExecuteExW: ")) << multithreaded_error;
  EXPECT_EQ(after_fresh, S_OK) << "nothing left set up";
  EXPECT_EQ(after_multithreaded, S_FALSE) << "still set up, in its own model";
}

}  // namespace
}  // namespace vexo::platform
