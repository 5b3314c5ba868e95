// Running the built command-line tool from a test, as a user's shell would: the one place the tests
// start it and wait for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace murmelvane::testing {

struct ToolOptions {
  std::filesystem::path executable = MURMELVANE_CLI_PATH;
  std::optional<std::filesystem::path> workingDirectory;
  // Changes to this process's environment for the tool: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  std::optional<std::string> input;  // standard input; none: the tool reads an empty one
  std::chrono::seconds timeout = std::chrono::seconds(120);
};

// Runs the tool with `arguments` and returns how it ended with all it printed. A hang ends at the
// timeout (the result says so) long before ctest's own limit.
platform::ProcessResult runTool(std::vector<std::string> arguments, const ToolOptions& options = {});

}  // namespace murmelvane::testing
