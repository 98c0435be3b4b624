// Replacing files through temporaries: short names, stale leftovers, another process's writes,
// read-only targets and the mode of files that hold a secret.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>

#include "fakes/error_text.hpp"
#include "fakes/at_once.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "util/atomic_file.hpp"
#include "util/utf8_path.hpp"

namespace vexo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended (and been reaped).
long dead_pid() {
#ifdef _WIN32
  // The sweep reads no process ids; this stands for one that no process here has.
  return 4242424;
#else
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
#endif
}

#ifndef _WIN32  // file modes: Linux only
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

#endif

// The names of the temporaries open in `folder` while `file` is.
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& name : names_in(folder))
    if (name.starts_with(".vexo-")) names.push_back(name);
  return names;
}

// The file's (or on Linux the link's own) modification time, `age` ago.
void set_age(const fs::path& path, std::chrono::seconds age) {
#ifdef _WIN32
  // Through a handle: the runtime's time call refuses folders.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  ULARGE_INTEGER when{{now_time.dwLowDateTime, now_time.dwHighDateTime}};
  when.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000;  // in 100 ns
  const FILETIME written{when.LowPart, when.HighPart};
  const bool set = SetFileTime(file, nullptr, &written, &written);
  CloseHandle(file);
  ASSERT_TRUE(set) << path;
#else
  const auto when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

TEST(TemporarySibling, HasAShortNameWhateverTheTargetsLength) {
  fakes::TempDir dir;
  const std::string longest(250, 'm');
  std::string name, short_name;
  {
    auto file = FileReplacement::open(dir / longest, {});
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(temporaries_in(dir.path()).size(), 1u);
    name = temporaries_in(dir.path())[0];
  }
  {
    auto file = FileReplacement::open(dir / "a", {});
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(temporaries_in(dir.path()).size(), 1u);
    short_name = temporaries_in(dir.path())[0];
  }
  EXPECT_LT(name.size(), 48u) << name;
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(name.substr(0, name.rfind('-')), short_name.substr(0, short_name.rfind('-')));  // only the counter differs
  EXPECT_NE(name, short_name);
  // A file name of 250 bytes installs.
  ASSERT_TRUE(replace_file(dir / longest, "content"));
  ASSERT_TRUE(replace_file(dir / longest, "replaced"));
  EXPECT_EQ(fakes::read_file((dir / longest).string()), "replaced");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{longest});
}

TEST(TemporarySibling, TheSweepRemovesOnlyOurOwnTemporariesOlderThanADay) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  fakes::TempDir dir;
  const std::string pid = std::to_string(static_cast<long>(::getpid())), dead = std::to_string(dead_pid());
  struct Case {
    std::string name;
    seconds age;
    bool removed;
  } cases[] = {
      {".vexo-" + dead + "-0.tmp", hours(48), true},            // a crashed write two days ago
      {".vexo-4242-987654-0.tmp", hours(48), false},            // three numbers: not our form
      {".vexo-1-2-3.tmp", hours(48), false},
      {".vexo-1.tmp", hours(48), false},                        // one number: not our form
      {".vexo-" + pid + "-999.tmp", hours(48), true},           // whoever wrote it, nobody has for two days
      {".vexo-" + dead + "-1.tmp", minutes(1), false},          // fresh: maybe another launcher's write
      {".vexo-" + dead + "-2.tmp", hours(23), false},
      {".notes.tmp-999999-1", hours(48), false},                // a user's file of the never-shipped form
      {".launcher_settings.json.tmp-" + dead + "-4", hours(48), false},
      {".vexo-x-1.tmp", hours(48), false},
      {".vexo-.tmp", hours(48), false},
      {".vexo-1-.tmp", hours(48), false},
      {".vexo--1.tmp", hours(48), false},
      {".vexo-1--2.tmp", hours(48), false},
      {"vexo-1-1.tmp", hours(48), false},
      {".vexo-1-1.tmp.jar", hours(48), false},
      {".vexo-1-1.TMP", hours(48), false},
      {"notes.tmp", hours(48), false},
      {"builds.json", hours(48), false},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / c.name) << "half a token";
    set_age(dir / c.name, c.age);
  }
  // A folder or a link of such a name is not a leftover of ours.
  fs::create_directory(dir / ".vexo-7-7.tmp");
  set_age(dir / ".vexo-7-7.tmp", hours(48));
  std::vector<std::string> expected = {".vexo-7-7.tmp", "launcher_settings.json"};
#ifndef _WIN32  // links: Linux only
  fs::create_symlink("builds.json", dir / ".vexo-8-8.tmp");
  set_age(dir / ".vexo-8-8.tmp", hours(48));
  expected.push_back(".vexo-8-8.tmp");
#endif

  ASSERT_TRUE(replace_file(dir / "launcher_settings.json", "{}"));
  for (const auto& c : cases)
    if (!c.removed) expected.push_back(c.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);

  // A folder that holds only a stale leftover is cleaned by its first write as well.
  fs::create_directory(dir / "other");
  std::ofstream(dir / "other" / cases[0].name) << "token";
  set_age(dir / "other" / cases[0].name, hours(48));
  ASSERT_TRUE(replace_secret_file(dir / "other" / "telegram.properties", "token=t\n"));
  EXPECT_EQ(names_in(dir / "other"), std::vector<std::string>{"telegram.properties"});
}

// Another launcher, half-way through a download into the same folder: it writes the first half,
// tells the parent, and writes the rest once the parent says so.
int write_in_two_halves(const std::vector<std::string>& args) {
  auto file = FileReplacement::open(path_from_utf8(args.at(0)), {.sync = false});
  if (!file || !file->write("first half, ")) return 1;
  fakes::tell_parent();
  fakes::wait_for_parent();
  if (!file->write("second half") || !file->commit()) return 3;
  return 0;
}
const fakes::ProcessBodyName half_writer("write-in-two-halves", write_in_two_halves);

TEST(TemporarySibling, AWriteOfAnotherProcessInTheSameFolderLosesNothing) {
  fakes::TempDir dir;
  fs::create_directory(dir / "libraries");
  fakes::OtherProcess other("write-in-two-halves", {path_to_utf8(dir / "libraries" / "theirs.jar")});
  other.release();
  ASSERT_TRUE(other.wait_for_word());
  ASSERT_EQ(temporaries_in(dir / "libraries").size(), 1u);
  // This process's first write there sweeps the folder.
  ASSERT_TRUE(replace_file(dir / "libraries" / "ours.jar", "ours"));
  other.release();
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(fakes::read_file((dir / "libraries" / "theirs.jar").string()), "first half, second half");
  EXPECT_EQ(fakes::read_file((dir / "libraries" / "ours.jar").string()), "ours");
  EXPECT_EQ(names_in(dir / "libraries"), (std::vector<std::string>{"ours.jar", "theirs.jar"}));
}

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
TEST(FileReplacement, CountsItsBytesSetsAnExactModeAndCanKeepAnExistingFile) {
  fakes::TempDir dir;
  const mode_t previous = ::umask(0177);
  auto file = FileReplacement::open(dir / "bin" / "java", {.mode = 0700});
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write("#!/bin/sh\n"));
  ASSERT_TRUE(file->write("exit 0\n"));
  EXPECT_EQ(file->size(), 17u);
  ASSERT_TRUE(file->set_mode(0755));
  ASSERT_TRUE(file->commit());
  ::umask(previous);
  EXPECT_EQ(mode_of(dir / "bin" / "java"), 0755u) << "the umask does not narrow a mode set before the commit";
  EXPECT_EQ(fakes::read_file((dir / "bin" / "java").string()), "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(file->commit()) << "committed once only";

  // Kept: a file already standing at the target stays, and the temporary goes.
  const FileWrite keep{.sync_folder = true, .keep_existing = true};
  ASSERT_TRUE(write_file(dir / "key", "first", keep));
  auto second = write_file(dir / "key", "second", keep);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "File exists (os error 17)");
  EXPECT_EQ(fakes::read_file((dir / "key").string()), "first");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bin", "key"}));
}
#endif

TEST(ReplaceFile, AReadOnlyTargetIsNotReplaced) {
  fakes::TempDir dir;
  auto target = dir / "modrinth_meta.json";
  ASSERT_TRUE(replace_file(target, "{\"kept\":1}"));
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (bool secret : {false, true}) {
    auto result = secret ? replace_secret_file(target, "{}") : replace_file(target, "{}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fakes::system_text("Permission denied (os error 13)", 5));
  }
  EXPECT_EQ(fakes::read_file(target.string()), "{\"kept\":1}");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"modrinth_meta.json"});

  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(replace_file(target, "{}"));
  EXPECT_EQ(fakes::read_file(target.string()), "{}");
}

#ifndef _WIN32  // links, fork, umask and file modes: Linux only
TEST(ReplaceFile, SecretsAreReadableByTheOwnerOnly) {
  fakes::TempDir dir;
  const mode_t previous = ::umask(0);
  auto secret = dir / "Vexorellium" / "globals_auth.json";
  auto plain = dir / "config" / "vexorellium-fpsboost.txt";
  ASSERT_TRUE(replace_file(secret, "old"));  // an earlier, readable copy
  EXPECT_EQ(mode_of(secret), 0644u);
  ASSERT_TRUE(replace_secret_file(secret, "{\"login\":\"a\",\"token\":\"t\"}"));
  ASSERT_TRUE(replace_file(plain, "true\n"));
  ::umask(previous);
  // Nothing changes the mode after the temporary is made, so this is the temporary's mode too.
  EXPECT_EQ(mode_of(secret), 0600u);
  EXPECT_EQ(mode_of(plain), 0644u);
  EXPECT_EQ(fakes::read_file(secret.string()), "{\"login\":\"a\",\"token\":\"t\"}");
}
#endif

}  // namespace
}  // namespace vexo
