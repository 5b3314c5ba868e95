// Joining an agent run's outputs for failure messages and probes.
#include "core/agents/CodexProcessResult.h"

#include "platform/Text.h"

namespace murmelvane {

std::string combinedProcessOutput(std::string_view standardOutput, std::string_view standardError) {
  const std::string out = platform::Text::trim(standardOutput);
  const std::string err = platform::Text::trim(standardError);
  if (out.empty()) return err;
  if (err.empty()) return out;
  return out + "\n" + err;
}

}  // namespace murmelvane
