// Installing an update on Windows, where a running program may be renamed but not replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "fakes/temp_dir.hpp"
#include "platform/updater.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

// Path of the running test program, read from the system with no error check; the tests find
// record_args.exe in its folder, and the startup test uses it as the program that is running.
fs::path self_path() {
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return fs::path(self);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted so that comparisons with an expected list do not depend on the order the folder is listed
// in.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the new bytes into a package file made beside the program and then hands that package to
// install_executable; if making or writing the package fails, that error is returned and no
// install is attempted.
Status install(const fs::path& program, std::string_view bytes) {
  auto package = package_file_beside(program);
  if (!package) return fail(package.error());
  if (auto written = package->write(bytes); !written) return written;
  return install_executable(program, std::move(*package));
}

// A started copy of a real program, held suspended so that its file stays in use.
class RunningCopy {
 public:
  // CREATE_SUSPENDED maps the program's image so its file is in use, yet runs none of its code, so
  // the copy cannot exit and release the file while the test runs.
  explicit RunningCopy(const fs::path& program) {
    STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
    // The path is quoted so that a space in the temporary folder's path stays part of one
    // argument.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, &info_);
  }
  // Ends and waits for the copy so its file is released; the object is declared after its TempDir,
  // so this runs before the folder is removed.
  ~RunningCopy() {
    if (!started_) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, INFINITE);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  // A zero wait returns WAIT_TIMEOUT only while the process has not ended.
  bool running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// With no process holding the file, the new bytes take its place directly and no package or
// moved-aside file remains.
TEST(WindowsUpdateInstall, AProgramNothingRunsIsReplacedAndNothingIsLeftBeside) {
  fakes::TempDir folder;
  const fs::path program = folder.path() / "VexoLauncher.exe";
  fs::copy_file(self_path().parent_path() / "record_args.exe", program);
  ASSERT_TRUE(install(program, "the new program"));
  EXPECT_EQ(read(program), "the new program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"VexoLauncher.exe"});
}

TEST(WindowsUpdateInstall, ARunningProgramIsMovedAsideAndKeepsRunning) {
  fakes::TempDir folder;
  const fs::path program = folder.path() / "VexoLauncher.exe";
  fs::copy_file(self_path().parent_path() / "record_args.exe", program);
  RunningCopy old_one(program);
  ASSERT_TRUE(old_one.started());
  ASSERT_TRUE(install(program, "the new program"));
  EXPECT_EQ(read(program), "the new program");
  EXPECT_TRUE(old_one.running());
  // The old file is in use, so it waits beside the new one for the next start.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"VexoLauncher.exe", "VexoLauncher.exe.replaced"}));
  // The file moved aside is the old program, byte for byte.
  EXPECT_EQ(read(folder.path() / "VexoLauncher.exe.replaced"), read(self_path().parent_path() / "record_args.exe"));
}

TEST(WindowsUpdateInstall, TheNextStartRemovesTheReplacedProgram) {
  // The leftover is put beside this test program itself, because running_executable looks beside
  // the program that is actually running.
  const fs::path aside = fs::path(self_path()) += L".replaced";
  { std::ofstream(aside) << "the program an update replaced"; }
  auto running = running_executable();
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(*running, self_path());
  // Asking for the running executable is what removes the leftover.
  EXPECT_FALSE(fs::exists(aside));
}

// A package with no bytes is refused before the program is touched, and no package file is left in
// the folder.
TEST(WindowsUpdateInstall, AnEmptyPackageLeavesTheProgramAsItWas) {
  fakes::TempDir folder;
  const fs::path program = folder.path() / "VexoLauncher.exe";
  { std::ofstream(program, std::ios::binary) << "the old program"; }
  auto installed = install(program, "");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the update package is empty");
  EXPECT_EQ(read(program), "the old program");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"VexoLauncher.exe"});
}

}  // namespace
}  // namespace vexo::platform
