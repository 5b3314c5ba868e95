// What the application answers on its command line without starting: --help and --version, as a
// Linux program does, and an option it does not know, before it looks for a display, the running
// copy or any file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murmelvane::app {

struct LaunchArguments {
  struct Answer {
    std::string text;
    // 0: the text goes to standard output (the usage, the version); 2: to standard error (an
    // unknown option, with the usage).
    int status = 0;
  };

  // The answer to print before ending, when the arguments (without the program's name) ask for the
  // usage ("--help", "-h") or the version ("--version"), or hold an option that is neither ours
  // nor one of Qt's own (`-platform`, `-style`…); the first such argument wins. nullopt: the
  // application starts (URLs are its business, what follows "--" and Qt's options Qt's).
  static std::optional<Answer> answer(const std::vector<std::string>& arguments);
};

}  // namespace murmelvane::app
