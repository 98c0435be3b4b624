#pragma once
// The command table as data: name, kind and a body that reads its own arguments.
#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/app_handle.hpp"
#include "util/json.hpp"

namespace vexo::commands {

enum class Kind {
  Short,  // answered at once on the calling (main) thread
  Async,  // run as a task on a worker; answered when it ends
};

using CommandBody = Result<json> (*)(const json& args, platform::AppHandle& app);

// The keys of a record argument (`LauncherSettings`, `WardrobeState`).
using RecordKeys = std::vector<std::string_view> (*)();

struct CommandSpec {
  std::string_view name;
  Kind kind;
  std::array<std::string_view, 3> arguments;  // its argument keys, in reading order; empty ones unused
  RecordKeys record;  // the keys of its one record argument, or nullptr
  CommandBody run;    // reads the arguments (rejecting before the body runs), then runs the body
};

std::span<const CommandSpec> command_table();
// Exact, case-sensitive match; nullptr when the name is not in the table.
const CommandSpec* find_command(std::string_view name);

}  // namespace vexo::commands
