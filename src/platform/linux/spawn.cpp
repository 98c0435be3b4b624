/*
 * Starts a program through posix_spawn, or posix_spawnp when search_path is set, with this
 * process's environment. In the child, every descriptor from 3 up is closed, and it changes into
 * working_dir when one is given. Returns the child's pid or the error number.
 */
#include "platform/linux/spawn.hpp"

#include <spawn.h>

extern char** environ;

namespace vexo::platform::linux_desktop {

std::expected<pid_t, int> spawn(const SpawnRequest& request) {
  // posix_spawn wants mutable strings.
  std::string program = request.program;
  std::vector<std::string> arguments = request.arguments;
  std::vector<char*> argv;
  // Two extra slots: argv[0] is the program itself, and the list ends with a null pointer.
  argv.reserve(arguments.size() + 2);
  argv.push_back(program.data());
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(rc);
  int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0 && !request.working_dir.empty())
    rc = posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
  pid_t pid = -1;
  if (rc == 0) {
    rc = request.search_path ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  }
  // Runs on every path once init succeeded, whether a file action or the spawn failed.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

}  // namespace vexo::platform::linux_desktop
