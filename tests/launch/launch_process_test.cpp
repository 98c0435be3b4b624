/*
 * Checks start_process and wait directly. Arguments reach the child verbatim without any shell
 * seeing them, and the child runs in the given working folder. A start failure gives the system's
 * error text with its number, descriptors above the three standard streams are not inherited, and
 * waiting twice on one child is an error.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/process.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

// A program that records its working folder and its arguments, NUL-separated, then exits 3.
fs::path recording_program(const fs::path& dir, const fs::path& log) {
  fs::path program = dir / "recorder";
  // pwd gives the first line; printf repeats its format for each argument, so every argument ends
  // with a NUL, even an empty one.
  std::ofstream(program) << "#!/bin/sh\n{ pwd; printf '%s\\0' \"$@\"; } > '" << log.string() << "'\nexit 3\n";
  // owner_all adds the execute bit the script needs to start.
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// Each NUL closes one piece and any text after the last NUL is dropped; "a\0\0" gives {"a", ""},
// so an empty argument survives.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

TEST(GameProcess, EachArgumentArrivesWholeInTheWorkingFolder) {
  fakes::TempDir tmp;
  fs::path work = tmp / "build folder";
  fs::create_directories(work);
  fs::path log = tmp / "log";
  // Spaces, quotes, a semicolon, an empty string, command substitution, a newline and a glob would
  // each change under shell parsing.
  std::vector<std::string> args = {"-cp", "a b;c\"d", "", "$(touch pwned)", "--uuid", "line\nbreak", "*"};
  auto child = start_process({.program = recording_program(tmp.path(), log), .arguments = args, .working_dir = work});
  ASSERT_TRUE(child) << child.error();
  auto code = child->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 3);

  std::string text = fakes::read_file(log.string());
  auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // Compared canonically because pwd may print the folder through a different but equal path.
  EXPECT_EQ(fs::canonical(text.substr(0, newline)), fs::canonical(work));
  EXPECT_EQ(split_nul(text.substr(newline + 1)), args);
  EXPECT_FALSE(fs::exists(work / "pwned")) << "no shell sees the arguments";
}

TEST(GameProcess, StartFailuresGiveTheSystemText) {
  fakes::TempDir tmp;
  // The program is missing, so the error is errno 2.
  auto missing = start_process({.program = tmp / "javaw.exe", .arguments = {}, .working_dir = tmp.path()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  fs::path plain = tmp / "plain";
  std::ofstream(plain) << "#!/bin/sh\n";
  // No execute bit, so the start fails with errno 13.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  auto denied = start_process({.program = plain, .arguments = {}, .working_dir = tmp.path()});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");

  // The program exists but the working folder does not, which also reports errno 2.
  auto no_dir = start_process({.program = "/bin/true", .arguments = {}, .working_dir = tmp / "gone"});
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error(), "No such file or directory (os error 2)");
}

TEST(GameProcess, OnlyTheStandardStreamsAreInherited) {
  fakes::TempDir tmp;
  // The descriptor stays open across exec unless start_process itself closes it.
  int fd = ::open(tmp.path().c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 3);
  fs::path log = tmp / "fds";
  fs::path program = tmp / "fds.sh";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "for n in 0 1 2 \"$1\"; do [ -e /proc/$$/fd/$n ] && echo \"$n open\" || echo \"$n closed\"; done > '"
                         << log.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  // The script is given the descriptor's number to probe under /proc; it is closed here only after
  // the child has started.
  auto child = start_process({.program = program, .arguments = {std::to_string(fd)}, .working_dir = tmp.path()});
  ::close(fd);
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(child->wait());
  // The log's own descriptor is the shell's redirection of stdout, so 1 names the log file.
  EXPECT_EQ(fakes::read_file(log.string()), "0 open\n1 open\n2 open\n" + std::to_string(fd) + " closed\n");
}

TEST(GameProcess, WaitReportsASecondWaitAsAnError) {
  auto child = start_process({.program = "/bin/true", .arguments = {}, .working_dir = "/"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait().value_or(-1), 0);
  // The child was already reaped by the first wait, so the second reports an error.
  EXPECT_FALSE(child->wait());
}

}  // namespace
}  // namespace vexo::platform
