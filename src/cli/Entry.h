// The tool's entry: builds the command tree, parses the command line and runs the chosen command.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace murmelvane::cli {

// The root command "murmelvane" with its help texts, version flag and the 17 subcommands in order.
std::unique_ptr<CLI::App> makeRootCommand();

// Runs the tool on the arguments after the program name; returns the process exit status.
// "help" as the first argument stands for "--help" after the rest.
int run(std::vector<std::string> arguments);
// The same over a given command tree: prints help, the version and failures by the conventions
// (a parse error: "Error: …", the usage line and a pointer to --help on standard error; an error
// that leaves a command: "Error: " and its description on standard error, exit status 1, with no
// JSON form even under --json); CommandFailure ends with its code. The root alone runs the banner.
int run(CLI::App& root, std::vector<std::string> arguments);
int run(int argc, char** argv);

}  // namespace murmelvane::cli
