// Files that another handle holds open, as a virus scanner, the search indexer or a running game
// does on Windows: the failures are Windows' own words and codes, and a replacement waits a moment
// for the other handle to let go.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <thread>

#include "fakes/temp_dir.hpp"
#include "os/error_text.hpp"
#include "os/file_io.hpp"
#include "os/folder_listing.hpp"
#include "util/atomic_file.hpp"

namespace vexo {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opened as the C runtime and Java open a file: others may read and write, not remove or rename.
HANDLE hold(const fs::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// FormatMessageW's own text, asked for directly.
std::string windows_message(DWORD code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                512, nullptr);
  while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' || buffer[length - 1] == L' '))
    --length;
  char utf8[2048];
  const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), utf8, sizeof utf8, nullptr, nullptr);
  return std::string(utf8, static_cast<std::size_t>(size));
}

TEST(HeldOpen, RemovingAndRenamingGiveWindowsOwnMessageAndCode) {
  fakes::TempDir dir;
  write(dir / "mod.jar", "jar");
  const HANDLE other = hold(dir / "mod.jar");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const int removed = os::remove_file(dir / "mod.jar");
  const int renamed = os::rename_no_replace(dir / "mod.jar", dir / "mod.jar.disabled");
  CloseHandle(other);
  EXPECT_EQ(removed, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(renamed, ERROR_SHARING_VIOLATION);
  const std::string text = os::os_error_text(removed);
  EXPECT_EQ(text, windows_message(ERROR_SHARING_VIOLATION) + " (os error 32)");
  EXPECT_NE(text.find(windows_message(ERROR_SHARING_VIOLATION)), std::string::npos);
  EXPECT_EQ(read(dir / "mod.jar"), "jar") << "nothing moved";
  EXPECT_FALSE(fs::exists(dir / "mod.jar.disabled"));

  // Once let go, both go through.
  EXPECT_EQ(os::rename_no_replace(dir / "mod.jar", dir / "mod.jar.disabled"), 0);
  EXPECT_EQ(os::remove_file(dir / "mod.jar.disabled"), 0);
  EXPECT_FALSE(fs::exists(dir / "mod.jar.disabled"));
}

TEST(HeldOpen, FailuresOfMissingNamesAreWindowsCodesNotTheRuntimes) {
  fakes::TempDir dir;
  struct Case {
    const char* label;
    int code, expected;
  } cases[] = {
      {"rename of a missing file", os::rename_no_replace(dir / "none.jar", dir / "other.jar"), ERROR_FILE_NOT_FOUND},
      {"remove of a missing file", os::remove_file(dir / "none.jar"), ERROR_FILE_NOT_FOUND},
      {"rename into a missing folder", [&] {
         write(dir / "a.jar", "a");
         return os::rename_no_replace(dir / "a.jar", dir / "gone" / "a.jar");
       }(), ERROR_PATH_NOT_FOUND},
      {"rename onto a taken name", [&] {
         write(dir / "b.jar", "b");
         return os::rename_no_replace(dir / "a.jar", dir / "b.jar");
       }(), ERROR_ALREADY_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.code, c.expected);
    EXPECT_EQ(os::os_error_text(c.code), windows_message(c.expected) + " (os error " + std::to_string(c.expected) + ")");
  }
  // The C runtime's numbers are read as the same condition, never as a Win32 code.
  EXPECT_EQ(os::os_error_text(std::make_error_code(std::errc::io_error)), os::os_error_text(ERROR_GEN_FAILURE));
  EXPECT_EQ(os::os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            os::os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(os::os_error_text(std::error_code(ERROR_SHARING_VIOLATION, std::system_category())),
            os::os_error_text(ERROR_SHARING_VIOLATION));
}

TEST(HeldOpen, AFileHeldOpenForAMomentIsReplacedOnceItIsClosed) {
  fakes::TempDir dir;
  const fs::path target = dir / "libraries" / "lib.jar";
  fs::create_directories(target.parent_path());
  write(target, "old");
  const HANDLE other = hold(target);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // Well inside the retry window, and still open at the first attempt.
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CloseHandle(other);
  });
  auto replaced = replace_file(target, "new");
  holder.join();
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
      << "no temporary left";
}

TEST(HeldOpen, AFileHeldOpenThroughoutIsNotReplacedAndKeepsItsContent) {
  fakes::TempDir dir;
  const fs::path target = dir / "options.txt";
  write(target, "old");
  const HANDLE other = hold(target);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  auto replaced = replace_file(target, "new");
  CloseHandle(other);
  ASSERT_FALSE(replaced);
  // What MoveFileExW answers for a name another handle holds without sharing its removal.
  EXPECT_EQ(replaced.error(), os::os_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

// Past the old limit of 260 characters the file calls and the listing work, whatever the system's
// long-path setting: the folders here are made through the long form too.
TEST(LongPaths, FileCallsAndTheListingWorkPast260Characters) {
  fakes::TempDir dir;
  fs::path folder = dir.path();
  while (folder.native().size() < 300) {
    folder /= std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + fs::absolute(folder).native()).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_TRUE(replace_file(folder / "mod.jar", "jar"));
  ASSERT_TRUE(replace_file(folder / "mod.jar", "new jar"));
  EXPECT_EQ(os::rename_no_replace(folder / "mod.jar", folder / "mod.jar.disabled"), 0);
  std::vector<std::string> names;
  const auto listing = os::list_plain_entries(folder, [&](std::string_view name) { names.emplace_back(name); });
  EXPECT_TRUE(listing.opened);
  EXPECT_EQ(names, std::vector<std::string>{"mod.jar.disabled"});
  const int fd = os::open_for_reading(folder / "mod.jar.disabled");
  ASSERT_GE(fd, 0) << os::os_error_text(os::last_error());
  char buffer[16];
  EXPECT_EQ(os::read_some(fd, buffer, sizeof buffer), 7);
  EXPECT_EQ(os::close_descriptor(fd), 0);
  EXPECT_EQ(os::remove_file(folder / "mod.jar.disabled"), 0);
  names.clear();
  EXPECT_TRUE(os::list_plain_entries(folder, [&](std::string_view name) { names.emplace_back(name); }).opened);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(os::list_plain_entries(folder / "none", [](std::string_view) {}).missing);
}

}  // namespace
}  // namespace vexo
