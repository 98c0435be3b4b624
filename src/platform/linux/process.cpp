#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "os/error_text.hpp"
#include "util/atomic_file.hpp"

extern char** environ;

namespace vexo::platform {

Result<ChildProcess> start_process(const ProcessOptions& options) {
  std::string program = options.program.string();
  std::string dir = options.working_dir.string();
  std::vector<char*> argv;
  argv.reserve(options.arguments.size() + 2);
  argv.push_back(program.data());
  std::vector<std::string> args = options.arguments;  // posix_spawn wants mutable strings
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os::os_error_text(rc));
  // Like a Windows child created without handle inheritance, the game gets only the three
  // standard streams: an inherited socket would keep the launcher's ports busy after it exits.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(os::os_error_text(rc));
  }
  if (!dir.empty()) {
    if (int rc = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()); rc != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return fail(os::os_error_text(rc));
    }
  }
  pid_t pid = -1;
  // glibc reports a failed chdir or exec here, not as a child that exits with 127.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os::os_error_text(rc));
  return ChildProcess(static_cast<long>(pid));
}

Result<int> ChildProcess::wait() {
  if (id_ <= 0) return fail(os::os_error_text(ECHILD));
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail(os::os_error_text(errno));
  id_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace vexo::platform
