// The tool's entry: parses the command tree and runs the chosen command.
#include "cli/Entry.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "murmelvane/Version.h"

namespace murmelvane::cli {

int run(int argc, char** argv) {
  CLI::App app{"Record, transcribe and summarize meetings from the terminal.", "murmelvane"};
  app.set_version_flag("--version", std::string(build::version));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  return 0;
}

}  // namespace murmelvane::cli
