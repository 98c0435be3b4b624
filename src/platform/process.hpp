#pragma once
// Starting a child program and waiting for it. Each argument reaches the program as one
// argument (no shell); the standard streams are inherited, the environment is ours.
#include <cstdint>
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
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  long id() const { return id_; }
  // Blocks without a time limit until the child has exited; gives its exit code (128 + signal
  // when it was killed) or the system's error text.
  Result<int> wait();

 private:
  friend Result<ChildProcess> start_process(const ProcessOptions& options);
  // `handle` is what the system waits through: the process handle taken at its creation on
  // Windows, so a process id reused after the child's exit is never waited on; the id elsewhere.
  ChildProcess(long id, std::intptr_t handle) : id_(id), handle_(handle) {}
  void release();  // each system's own; leaves the object empty
  long id_ = -1;
  std::intptr_t handle_ = -1;
};

// The system's error text when the program cannot be started.
Result<ChildProcess> start_process(const ProcessOptions& options);

}  // namespace vexo::platform
