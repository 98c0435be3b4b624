#pragma once
// Starting a child program and waiting for it. Each argument reaches the program as one
// argument (no shell); the standard streams are inherited, the environment is ours.
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace vexo::platform {

struct ProcessOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program itself
  std::filesystem::path working_dir;
  // Windows: create the process with CREATE_NO_WINDOW. Other systems have no console to hide.
  bool no_console_window = true;
};

// A started child. Movable, not copyable; dropping it neither waits for nor stops the child.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(long id) : id_(id) {}
  ChildProcess(ChildProcess&& other) noexcept : id_(other.id_) { other.id_ = -1; }
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    id_ = other.id_;
    other.id_ = -1;
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  long id() const { return id_; }
  // Blocks without a time limit until the child has exited; gives its exit code (128 + signal
  // when it was killed) or the system's error text.
  Result<int> wait();

 private:
  long id_ = -1;
};

// The system's error text when the program cannot be started.
Result<ChildProcess> start_process(const ProcessOptions& options);

}  // namespace vexo::platform
