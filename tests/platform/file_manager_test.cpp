/*
 * Checks that opening a folder in the file manager hands its path to the program as one argument,
 * with no shell reading it. It also checks that a program that cannot be started comes back as an
 * error carrying the system's message.
 */
#include "platform/file_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "fakes/recording_file_manager.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileManager, GetsTheFolderAsOneArgumentWithoutAShell) {
  fakes::RecordingFileManager recorder;
  // Blanks, a semicolon, a command substitution and quotes would be split or run by a shell, so a
  // record of exactly the whole path on one line shows it arrived as one argument.
  const fs::path folder = "/tmp/with blanks; $(touch nope) 'quoted'";
  ASSERT_TRUE(open_in_file_manager(folder));
  EXPECT_EQ(recorder.arguments(), folder.string() + "\n");
}

TEST(FileManager, ReportsAProgramThatCannotStart) {
  set_file_manager_program("/nonexistent/file-manager");
  auto started = open_in_file_manager("/tmp");
  // The default is restored before asserting, because a failing ASSERT returns at once and would
  // leave the override for later tests.
  set_file_manager_program({});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vexo::platform
