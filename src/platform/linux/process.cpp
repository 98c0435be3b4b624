/*
 * Starts and waits for processes on Linux. start_process spawns the program with its arguments and
 * working folder. The returned pid serves as both the id and the handle of the ChildProcess, so
 * release only has to forget it.
 */
#include "platform/process.hpp"

#include <sys/wait.h>

#include <cerrno>

#include "os/error_text.hpp"
#include "platform/linux/spawn.hpp"

namespace vexo::platform {

Result<ChildProcess> start_process(const ProcessOptions& options) {
  auto pid = linux_desktop::spawn(
      {.program = options.program.string(), .arguments = options.arguments, .working_dir = options.working_dir.string()});
  if (!pid) return fail(os::os_error_text(pid.error()));
  return ChildProcess(static_cast<long>(*pid), static_cast<std::intptr_t>(*pid));
}

Result<int> ChildProcess::wait() {
  // After release, or on a default object, the id is not positive; ECHILD's text reports that
  // there is no child to wait for.
  if (id_ <= 0) return fail(os::os_error_text(ECHILD));
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail(os::os_error_text(errno));
  // Once reaped, the pid may be reused by the system, so the object forgets it before returning.
  release();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a child killed by signal 9 reports 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

// A process id needs no closing; a child nobody waited for is the caller's to reap.
void ChildProcess::release() {
  id_ = -1;
  handle_ = -1;
}

}  // namespace vexo::platform
