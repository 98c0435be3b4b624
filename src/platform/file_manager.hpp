#pragma once
// Showing a folder in the desktop's file manager.
#include <filesystem>

#include "util/result.hpp"

namespace vexo::platform {

// Starts the file manager with the folder as its only argument, without a shell, and does not
// wait for it. The error is the system's text when the program cannot be started.
Status open_in_file_manager(const std::filesystem::path& folder);

// Replaces the program started above; tests point it at a recorder, and an empty path puts the
// system's own back.
void set_file_manager_program(std::filesystem::path program);
// The program started above: the replacement, else the system's own.
std::filesystem::path file_manager_program();
// The system's own: xdg-open, or explorer.exe in the Windows folder.
std::filesystem::path system_file_manager();

}  // namespace vexo::platform
