// The captured outcome of one command-line agent run, and the one text its failure messages use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murmelvane::app {

// Both outputs trimmed of white space and line breaks, the empty ones dropped, the rest joined by
// one line feed, standard output first.
std::string combinedProcessOutput(std::string_view standardOutput, std::string_view standardError);

struct CodexProcessResult {
  std::int32_t status = 0;
  std::string standardOutput;
  std::string standardError;

  std::string combinedOutput() const { return combinedProcessOutput(standardOutput, standardError); }
  bool operator==(const CodexProcessResult&) const = default;
};

}  // namespace murmelvane::app
