// The three agent providers of the recap command: Codex, Claude Code and Antigravity. Each checks
// its readiness, prints its setup help, resolves its settings from the options and preferences,
// runs the agent and returns the shared result record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/recap/RecapMetadata.h"
#include "cli/recap/SummarizeOptions.h"
#include "cli/recap/ToolAgents.h"
#include "core/agents/AntigravityExec.h"
#include "core/agents/ClaudeVerificationResult.h"
#include "core/agents/CodexExec.h"
#include "core/agents/CodexProcessResult.h"
#include "core/agents/CodexVerificationResult.h"

namespace murmelvane::cli {

// One agent's recap.
struct SummaryResult : RecapRunUsage {
  std::string text;  // trimmed
};

class CodexProvider {
 public:
  explicit CodexProvider(const SummarizeOptions& options) : options_(options) {}

  CodexVerificationResult verifyCodexCLI() const;
  void printCodexSetupMessage(const CodexVerificationResult& status, bool isFallback) const;
  // What makes Codex ready: "codex login", or installing it first when its version probe never
  // answered (it is not there to log in to).
  static std::string setupCommand(const CodexVerificationResult& status);
  // May print the effort warning.
  std::optional<std::string> resolvedCodexReasoningEffort() const;
  // Prints the invalid-tier error and throws CommandFailure for anything but fast and flex.
  std::optional<std::string> resolvedCodexServiceTier() const;
  void warnCodexReasoningFallback(const std::string& from, const std::string& to) const;
  CodexExec::Options runCodexExec(const CodexExec::Options& options, const std::string& prompt,
                                  const std::optional<std::filesystem::path>& workingDirectory) const;
  SummaryResult callCodex(const std::string& prompt,
                          const std::optional<std::filesystem::path>& workingDirectory) const;

  CodexProcessResult runCodexProcess(const std::vector<std::string>& arguments,
                                     const std::optional<std::string>& standardInput,
                                     const std::optional<std::filesystem::path>& workingDirectory) const;

 private:
  [[noreturn]] void reportFailure(const CodexProcessResult& result, const std::vector<std::string>& arguments,
                                  const std::string& prompt) const;
  const SummarizeOptions& options_;
};

class ClaudeProvider {
 public:
  static constexpr const char* allowedEfforts[] = {"low", "medium", "high", "xhigh", "max"};

  explicit ClaudeProvider(const SummarizeOptions& options) : options_(options) {}

  ClaudeVerificationResult verifyClaudeCodeCLI() const;
  void printClaudeSetupMessage(const ClaudeVerificationResult& status) const;
  // Prints the invalid-effort error and throws CommandFailure for an effort outside the list.
  std::string resolvedClaudeEffort() const;
  std::string resolvedClaudeModel() const;
  static std::vector<std::string> arguments(const std::string& model, const std::string& effort);
  SummaryResult callClaude(const std::string& prompt,
                           const std::optional<std::filesystem::path>& workingDirectory) const;
  // The reply of a run that exited with status 0.
  static SummaryResult parseReply(const std::string& standardOutput, const std::string& requestedModel,
                                  const std::string& effort);

  CodexProcessResult runClaudeProcess(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& standardInput,
                                      const std::optional<std::filesystem::path>& workingDirectory) const;

 private:
  const SummarizeOptions& options_;
};

class AntigravityProvider {
 public:
  explicit AntigravityProvider(const SummarizeOptions& options) : options_(options) {}

  AntigravityExec::Executable resolveAntigravityExecutable() const;
  AntigravityExec::Readiness verifyAntigravityCLI() const;
  void printAntigravitySetupMessage(const AntigravityExec::Readiness& readiness) const;
  SummaryResult callAntigravity(const std::string& prompt) const;
  static SummaryResult result(const AntigravityExec::Response& response);

 private:
  std::optional<std::string> modelSetting() const;
  const SummarizeOptions& options_;
};

}  // namespace murmelvane::cli
