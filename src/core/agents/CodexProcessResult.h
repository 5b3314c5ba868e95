// The outcome of one command-line agent run (Codex, Claude Code or Antigravity, despite the name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murmelvane {

// Both outputs trimmed of white space and line breaks, the empty ones dropped, the rest joined by
// one line feed, standard output first.
std::string combinedProcessOutput(std::string_view standardOutput, std::string_view standardError);

struct CodexProcessResult {
  // The exit code, or the number of the signal that ended the child.
  std::int32_t status = 0;
  std::string standardOutput;  // "" when it was not valid UTF-8
  std::string standardError;
  // The caller's stop request ended the child; its status is then the signal's number.
  bool cancelled = false;

  std::string combinedOutput() const { return combinedProcessOutput(standardOutput, standardError); }
  bool operator==(const CodexProcessResult&) const = default;
};

}  // namespace murmelvane
