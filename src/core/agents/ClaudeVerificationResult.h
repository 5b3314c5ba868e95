// Whether the Claude Code agent can be used for recaps, as its readiness check found it.
#pragma once

#include <optional>
#include <string>

namespace murmelvane {

struct ClaudeVerificationResult {
  bool isReady = false;
  std::string executablePath;  // its path, or "claude from PATH"
  std::optional<std::string> version;
  std::optional<std::string> loginStatus;
  std::string message;
  bool operator==(const ClaudeVerificationResult&) const = default;
};

}  // namespace murmelvane
