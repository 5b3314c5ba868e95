// Joining an agent run's outputs for failure messages.
#include "app/foundation/CodexProcessResult.h"

#include "platform/Text.h"

namespace murmelvane::app {

std::string combinedProcessOutput(std::string_view standardOutput, std::string_view standardError) {
  const std::string out = platform::Text::trim(standardOutput);
  const std::string err = platform::Text::trim(standardError);
  if (out.empty()) return err;
  if (err.empty()) return out;
  return out + "\n" + err;
}

}  // namespace murmelvane::app
