#pragma once
// Starting a program with posix_spawn, as every child of the launcher is started: each argument
// is one argument (no shell), and the child gets no descriptor beyond the standard three (an
// inherited socket would keep the launcher's ports busy after it exits).
#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace vexo::platform::linux_desktop {

struct SpawnRequest {
  std::string program;
  std::vector<std::string> arguments;  // without the program itself
  std::string working_dir;             // empty: ours
  bool search_path = false;            // look the program up in PATH, as a shell would
};

// The child's id, or the errno value (glibc reports a failed chdir or exec here, not as a child
// that exits with 127).
std::expected<pid_t, int> spawn(const SpawnRequest& request);

}  // namespace vexo::platform::linux_desktop
