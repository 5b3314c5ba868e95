// Starting the built tool for a test.
#include "support/ToolRun.h"

namespace murmelvane::testing {

platform::ProcessResult runTool(std::vector<std::string> arguments, const ToolOptions& options) {
  platform::ProcessOptions process;
  process.executable = options.executable;
  process.arguments = std::move(arguments);
  process.workingDirectory = options.workingDirectory;
  if (!options.environment.empty()) {
    auto environment = platform::Process::currentEnvironment();
    for (const auto& [name, value] : options.environment) {
      if (value) {
        environment[name] = *value;
      } else {
        environment.erase(name);
      }
    }
    process.environment = std::move(environment);
  }
  if (options.input) process.input = *options.input;
  process.timeout = options.timeout;
  return platform::Process::run(process);
}

}  // namespace murmelvane::testing
