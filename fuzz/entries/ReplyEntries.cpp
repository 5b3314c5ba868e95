// Fuzz entries for what other programs and services send back: the Codex, Claude Code and
// Antigravity agents' output and status texts, and the Gemini API's answers.
#include <string>

#include "cli/recap/RecapProviders.h"
#include "core/agents/AntigravityExec.h"
#include "core/agents/CodexExec.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/ai/GeminiClient.h"

namespace murmelvane::fuzz {

void fuzzAgentOutput(Bytes data) {
  const std::string_view output = text(data);
  const std::optional<std::string> prompt = "Summarise the meeting.";

  CodexExec::isLoggedIn(0, output);
  CodexExec::loginKind(output);
  CodexExec::rejectedServiceTier(output);
  CodexExec::conciseError(output, prompt);
  CodexExec::mcpServerNames(output);
  CodexExec::isolationArguments(std::string(output));

  const auto parsed = AntigravityExec::parseStreamOutput(output);
  AntigravityExec::outcome(parsed, 0, output, std::nullopt);
  AntigravityExec::outcome(1, output, output, std::string("gemini-pro"));
  AntigravityExec::parseModels(output);
  AntigravityExec::readiness(0, output, 0, output, std::string("gemini-pro"));
  AntigravityExec::conciseError(output);

  cli::ClaudeProvider::parseReply(std::string(output), "sonnet", "high");
}

void fuzzGeminiReply(Bytes data) {
  const std::string_view body = text(data);
  platform::GeminiClient::uploadedFileURI(body);
  platform::GeminiClient::parseReply(body, false);
  platform::GeminiClient::parseReply(body, true);
}

}  // namespace murmelvane::fuzz
