// Whether the Codex agent can be used for recaps, as its readiness check found it.
#pragma once

#include <optional>
#include <string>

#include "core/agents/CodexExec.h"

namespace murmelvane {

struct CodexVerificationResult {
  bool isReady = false;
  std::string executablePath;  // its path, or "codex from PATH"
  std::optional<std::string> version;
  std::optional<std::string> loginStatus;
  std::string message;
  CodexExec::LoginKind loginKind = CodexExec::LoginKind::unknown;
  // Set when Codex refused the configured service tier and the run went on without it.
  std::optional<std::string> serviceTierNotice;
  bool operator==(const CodexVerificationResult&) const = default;
};

}  // namespace murmelvane
