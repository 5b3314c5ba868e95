// The tool's module: every command, with every library they need.
#include "cli/Entry.h"

extern "C" __attribute__((visibility("default"))) int murmelvane_tool_main(int argc, char** argv) {
  return murmelvane::cli::run(argc, argv);
}
