#include "platform/file_manager.hpp"

#include <mutex>

// Which program shows a folder is chosen the same way on every system; the system's own program
// and how it is started are each system's.
namespace vexo::platform {
namespace {

std::mutex program_mutex;
std::filesystem::path replacement_program;  // empty: the system's own

}  // namespace

void set_file_manager_program(std::filesystem::path replacement) {
  std::lock_guard lock(program_mutex);
  replacement_program = std::move(replacement);
}

std::filesystem::path file_manager_program() {
  {
    std::lock_guard lock(program_mutex);
    if (!replacement_program.empty()) return replacement_program;
  }
  return system_file_manager();
}

}  // namespace vexo::platform
