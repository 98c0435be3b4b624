#include "commands/dispatcher.hpp"

#include "commands/arguments.hpp"
#include "commands/command_table.hpp"

namespace vexo::commands {

bool CommandDispatcher::handle(std::string_view name, json args, Responder respond,
                               const std::vector<DuplicateKey>& repeated) {
  const CommandSpec* command = find_command(name);
  if (!command) return false;
  if (auto refused = check_repeated_keys(command->name, command->arguments, command->record, repeated); !refused) {
    respond(std::unexpected(refused.error()));
    return true;
  }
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
