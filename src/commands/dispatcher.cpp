#include "commands/dispatcher.hpp"

#include "commands/command_table.hpp"

namespace vexo::commands {

bool CommandDispatcher::handle(std::string_view name, json args, Responder respond) {
  const CommandSpec* command = find_command(name);
  if (!command) return false;
  if (command->kind == Kind::Short) {
    respond(command->run(args, app_));
    return true;
  }
  pool_.submit([command, args = std::move(args), respond = std::move(respond), &app = app_] {
    respond(command->run(args, app));
  });
  return true;
}

}  // namespace vexo::commands
