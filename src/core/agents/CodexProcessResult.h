// The outcome of one command-line agent run (Codex, Claude Code or Antigravity, despite the name).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Process.h"

namespace murmelvane {

struct CodexProcessResult {
  // The exit code, or the number of the signal that ended the child.
  std::int32_t status = 0;
  std::string standardOutput;  // "" when it was not valid UTF-8
  std::string standardError;
  // The caller's stop request ended the child; its status is then the signal's number.
  bool cancelled = false;

  std::string combinedOutput() const {
    return platform::Process::combinedOutput(standardOutput, standardError);
  }
  bool operator==(const CodexProcessResult&) const = default;
};

}  // namespace murmelvane
