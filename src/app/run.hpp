#pragma once
#include <string>

namespace vexo::app {

// The program's start-up: the shell with its plug-ins and the command handler, then the window
// event loop on this thread. Ends the process when the last window has closed.
[[noreturn]] void run();

// Prints the message to the error output and ends the process at once with status 1, without
// unwinding.
[[noreturn]] void fatal(const char* message, const std::string& cause);

}  // namespace vexo::app
