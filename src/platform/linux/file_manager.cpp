#include "platform/file_manager.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "os/error_text.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/system_handler.hpp"

namespace vexo::platform {

std::filesystem::path system_file_manager() { return "xdg-open"; }

namespace linux_desktop {

Status start_system_handler(const std::string& target) {
  const std::string file = file_manager_program().string();
  // The handler may outlive us; it is found in PATH, but no shell runs: the target is one argument.
  auto spawned = spawn({.program = file, .arguments = {target}, .search_path = true});
  if (!spawned) return fail(os::os_error_text(spawned.error()));
  // Nobody waits for the handler; reap it in the background so it leaves no zombie.
  std::thread([pid = *spawned] {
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
