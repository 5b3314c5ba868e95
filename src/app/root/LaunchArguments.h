// What the application answers on its command line without starting: --help and --version, as a
// Linux program does, before it looks for a display, the running copy or any file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murmelvane::app {

struct LaunchArguments {
  // The text to print on standard output before ending with status 0, when the arguments (without
  // the program's name) ask for the usage ("--help", "-h") or the version ("--version"); the first
  // such argument wins. nullopt: the application starts (the other arguments, Qt's options and URLs
  // among them, are its own business).
  static std::optional<std::string> answer(const std::vector<std::string>& arguments);
};

}  // namespace murmelvane::app
