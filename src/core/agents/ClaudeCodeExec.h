// Rules for running the Claude Code agent as a plain text model under the user's Claude
// subscription: its command line, the billing-environment guard, the sign-in judgement, the reading
// of its JSON reply, and its model aliases with the newest version its executable names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

// Static members only; pure apart from scanModelVersions, which reads a file. Any thread.
struct ClaudeCodeExec {
  ClaudeCodeExec() = delete;

  // What "claude auth status" reports as authMethod for a Claude subscription sign-in; also the
  // service name the messages use.
  static constexpr const char* subscriptionAuthMethod = "claude.ai";
  static constexpr const char* defaultModel = "sonnet";

  // A reply that is not a recap; its description is the message the user sees.
  class ReplyError : public Error {
   public:
    explicit ReplyError(std::string message);
  };

  struct AuthReadiness {
    bool isReady = false;
    std::optional<std::string> loginStatus;
    std::string message;
    bool operator==(const AuthReadiness&) const = default;
  };

  struct Reply {
    std::string text;  // trimmed, never empty
    std::string model;
    std::int64_t promptTokens = 0;
    std::int64_t responseTokens = 0;
    std::int64_t totalTokens = 0;
    std::string stopReason = "stop";
    bool operator==(const Reply&) const = default;
  };

  // -p, no session persistence, no tools, JSON output, the model and effort, default permissions.
  static std::vector<std::string> arguments(const std::string& model, const std::string& effort);
  // The refusal message when the environment would bill an API account (ANTHROPIC_API_KEY,
  // CLAUDE_CODE_USE_BEDROCK or CLAUDE_CODE_USE_VERTEX set to anything but blanks); nullopt otherwise.
  static std::optional<std::string> billingEnvironmentIssue(
      const std::map<std::string, std::string>& environment);
  // The judgement of the combined output of "claude auth status".
  static AuthReadiness authReadiness(std::string_view output);
  // The recap of a run that exited with status 0. Throws ReplyError: "Claude Code returned invalid
  // JSON", the joined "errors" of an error reply (else "Claude Code returned an error"), or "Claude
  // Code returned an empty recap".
  static Reply parseReply(std::string_view standardOutput, const std::string& requestedModel);
  // The "result" text of a reply that is an object, is no error and has one; nullopt otherwise.
  static std::optional<std::string> resultText(std::string_view standardOutput);
  // An integer as is, a float truncated toward zero, a decimal text with an optional sign; 0 for
  // anything else, missing values and numbers beyond the 64-bit range.
  static std::int64_t jsonIntValue(const platform::Json* value);

  // The quoted lower-case aliases of the "--model" option's help, without full "claude-" names, in
  // order of first appearance.
  static std::vector<std::string> modelAliases(std::string_view helpText);
  // Family to the newest dotted version among the "claude-<family>-<n>[-<n>…]" names in the file
  // (components above 20, such as dates, end a version); empty when the file cannot be read.
  static std::map<std::string, std::string> scanModelVersions(const std::filesystem::path& executable);
};

}  // namespace murmelvane
