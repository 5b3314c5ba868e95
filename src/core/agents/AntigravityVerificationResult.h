// Whether the Antigravity agent can be used for recaps, and the models it offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/agents/AntigravityExec.h"

namespace murmelvane {

struct AntigravityVerificationResult {
  bool isReady = false;
  std::string executablePath;  // its path, or "agy from PATH"
  std::optional<std::string> version;
  std::string message;
  std::vector<AntigravityExec::Model> models;
  bool operator==(const AntigravityVerificationResult&) const = default;
};

}  // namespace murmelvane
