// xdg-open through posix_spawnp: the target is a single argument, never parsed by a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/opener.hpp"
#include "util/atomic_file.hpp"

extern char** environ;

namespace vexo::platform {

Status open_with_system(std::string_view target) {
  if (target.empty()) return fail("nothing to open");
  // xdg-open would read a leading "-" as an option of its own.
  if (target.starts_with('-')) return fail("cannot open \"" + std::string(target) + "\"");
  std::string program = "xdg-open";
  std::string argument(target);
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return fail("xdg-open: " + os_error_text(error));
  // Reap the handler when it ends so that it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace vexo::platform
