#pragma once
// A stand-in file manager for the life of the object: it writes its arguments, one per line,
// into a FIFO, so reading them waits for the program without a clock.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fakes/temp_dir.hpp"
#include "platform/file_manager.hpp"

namespace vexo::fakes {

class RecordingFileManager {
 public:
  RecordingFileManager() {
    fifo_ = dir_ / "arguments";
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    const std::filesystem::path script = dir_ / "file-manager";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << fifo_.string()
                          << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::set_file_manager_program(script);
  }
  ~RecordingFileManager() { platform::set_file_manager_program({}); }
  RecordingFileManager(const RecordingFileManager&) = delete;
  RecordingFileManager& operator=(const RecordingFileManager&) = delete;

  // Blocks until the program has run once; its arguments, each followed by "\n".
  std::string arguments() {
    std::ifstream in(fifo_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  TempDir dir_;
  std::filesystem::path fifo_;
};

}  // namespace vexo::fakes
