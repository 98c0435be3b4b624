#include "platform/file_manager.hpp"

#include "os/error_text.hpp"
#include "platform/linux/system_handler.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "util/atomic_file.hpp"

extern char** environ;

namespace vexo::platform {
namespace {

std::mutex program_mutex;
std::filesystem::path program = "xdg-open";

}  // namespace

void set_file_manager_program(std::filesystem::path replacement) {
  std::lock_guard lock(program_mutex);
  program = replacement.empty() ? std::filesystem::path("xdg-open") : std::move(replacement);
}

std::filesystem::path file_manager_program() {
  std::lock_guard lock(program_mutex);
  return program;
}

namespace linux_desktop {

Status start_system_handler(const std::string& target) {
  std::string file;
  {
    std::lock_guard lock(program_mutex);
    file = program.string();
  }
  std::string argument = target;
  char* argv[] = {file.data(), argument.data(), nullptr};
  // The handler may outlive us; it gets none of our descriptors beyond the standard three.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // posix_spawnp searches PATH like the shell would, but runs no shell: the target is one argument.
  const int error = posix_spawnp(&pid, file.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail(os::os_error_text(error));
  // Nobody waits for the handler; reap it in the background so it leaves no zombie.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace linux_desktop

Status open_in_file_manager(const std::filesystem::path& folder) {
  return linux_desktop::start_system_handler(folder.string());
}

}  // namespace vexo::platform
