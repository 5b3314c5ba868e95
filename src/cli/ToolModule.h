// The split of the tool between its program and its module: which command lines the program answers
// itself, and the module's entry.
#pragma once

namespace murmelvane::cli {

// The module's one exported function: the whole tool, as run(argc, argv).
using ToolModuleMain = int (*)(int argc, char** argv);
inline constexpr const char* toolModuleEntry = "murmelvane_tool_main";

// True for `--version` alone and for the commands the program carries (list, info, tag).
bool runsWithoutModule(int argc, char** argv);
// Runs such a command line with a command tree of only those commands; the same parse, help texts
// and errors as the whole tool gives for them.
int runWithoutModule(int argc, char** argv);

}  // namespace murmelvane::cli
