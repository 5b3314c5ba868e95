// Fuzz entries for what other programs and services send back: the Codex, Claude Code and
// Antigravity agents' output and status texts, the tool's own output as the watch command reads it,
// and the Gemini and OpenAI APIs' answers.
#include <string>

#include "cli/recap/RecapProviders.h"
#include "cli/watch/WatchStep.h"
#include "core/agents/AntigravityExec.h"
#include "core/agents/ClaudeCodeExec.h"
#include "core/agents/CodexCatalogModel.h"
#include "core/agents/CodexExec.h"
#include "core/recap/AIServiceError.h"
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzScratch.h"
#include "platform/ai/GeminiClient.h"
#include "platform/ai/OpenAIClient.h"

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

  for (const auto& model : CodexCatalogModel::parseListing(output))
    CodexCatalogModel::fromJson(model.toJson());

  cli::WatchStep::lastJSONObject(output);
  cli::WatchStep::standardErrorTail(output);

  ClaudeCodeExec::authReadiness(output);
  ClaudeCodeExec::resultText(output);
  ClaudeCodeExec::modelAliases(output);
  // Last: a reply it cannot read ends the entry with its refusal.
  cli::ClaudeProvider::parseReply(std::string(output), "sonnet", "high");
}

void fuzzGeminiReply(Bytes data) {
  const std::string_view body = text(data);
  AIServiceError::geminiAPIErrorMessage(400, body);
  AIServiceError::geminiErrorDetail(body);
  AIServiceError::condensedErrorText(body, 200);
  platform::GeminiClient::uploadedFileURI(body);
  platform::GeminiClient::parseReply(body, false);
  platform::GeminiClient::parseReply(body, true);
}

void fuzzOpenAIReply(Bytes data) {
  platform::OpenAIClient::parseReply(text(data));
}

}  // namespace murmelvane::fuzz
