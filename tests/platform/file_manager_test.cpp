#include "platform/file_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "fakes/temp_dir.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in file manager that writes its arguments, one per line, into a FIFO; reading the FIFO
// waits for it without a clock.
class RecordingFileManager {
 public:
  RecordingFileManager() {
    fifo_ = dir_ / "arguments";
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    const fs::path script = dir_ / "file-manager";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << fifo_.string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    set_file_manager_program(script);
  }
  ~RecordingFileManager() { set_file_manager_program("xdg-open"); }
  std::string arguments() {
    std::ifstream in(fifo_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  fakes::TempDir dir_;
  fs::path fifo_;
};

TEST(FileManager, GetsTheFolderAsOneArgumentWithoutAShell) {
  RecordingFileManager recorder;
  const fs::path folder = "/tmp/with blanks; $(touch nope) 'quoted'";
  ASSERT_TRUE(open_in_file_manager(folder));
  EXPECT_EQ(recorder.arguments(), folder.string() + "\n");
}

TEST(FileManager, ReportsAProgramThatCannotStart) {
  set_file_manager_program("/nonexistent/file-manager");
  auto started = open_in_file_manager("/tmp");
  set_file_manager_program("xdg-open");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vexo::platform
