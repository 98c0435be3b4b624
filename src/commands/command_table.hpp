#pragma once
// The command table as data: name, kind and a body that reads its own arguments.
#include <functional>
#include <span>
#include <string_view>

#include "commands/arguments.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::commands {

enum class Kind {
  Short,  // answered at once on the calling (main) thread
  Async,  // run as a task on a worker; answered when it ends
};

using CommandBody = Result<json> (*)(const Arguments& args, platform::AppHandle& app);

struct CommandSpec {
  std::string_view name;
  Kind kind;
  CommandBody run;  // reads the arguments (rejecting before the body runs), then runs the body
};

std::span<const CommandSpec> command_table();
// Exact, case-sensitive match; nullptr when the name is not in the table.
const CommandSpec* find_command(std::string_view name);

}  // namespace vexo::commands
