// The tool's entry: parses the command tree and runs the chosen command.
#pragma once

namespace murmelvane::cli {

// Returns the process exit status.
int run(int argc, char** argv);

}  // namespace murmelvane::cli
