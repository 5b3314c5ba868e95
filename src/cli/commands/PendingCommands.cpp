// Stand-ins for the commands that are not built yet: each is listed in help with its abstract and
// fails when run. A command's real file replaces its stand-in here.
#include <CLI/CLI.hpp>

#include <string>

#include "cli/Output.h"
#include "cli/commands/Commands.h"

namespace murmelvane::cli {

CLI::App* addPendingCommand(CLI::App& root, const char* name, const char* abstract) {
  auto* command = root.add_subcommand(name, abstract);
  // Whatever follows the name belongs to the real command; the stand-in must still answer.
  command->allow_extras();
  command->positionals_at_end(false);
  const std::string commandName = name;
  command->callback([commandName] {
    printError("murmelvane " + commandName + " is not available yet.");
    throw CommandFailure{1};
  });
  return command;
}

}  // namespace murmelvane::cli
