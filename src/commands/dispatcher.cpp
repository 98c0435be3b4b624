/*
 * Looks a call's name up in the command table. It then runs the body at once, answering before
 * handle returns, or as a pool task that answers from a worker thread.
 */
#include "commands/dispatcher.hpp"

#include "commands/command_table.hpp"

namespace vexo::commands {

bool CommandDispatcher::handle(std::string_view name, json args, Responder respond,
                               const std::vector<DuplicateKey>& repeated) {
  const CommandSpec* command = find_command(name);
  if (!command) return false;
  Arguments arguments{std::move(args), repeated, command->name};
  if (command->kind == Kind::Short) {
    respond(command->run(arguments, app_));
    return true;
  }
  // The task takes the arguments and the responder by move. `command` points into the table and
  // `app_` is captured by reference, so both must outlive the task.
  pool_.submit([command, args = std::move(arguments), respond = std::move(respond), &app = app_] {
    respond(command->run(args, app));
  });
  return true;
}

}  // namespace vexo::commands
