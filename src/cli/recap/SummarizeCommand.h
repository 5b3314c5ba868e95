// The recap command's run: resolving the session, the --if-stale answer, the invalid combinations,
// and the four ways to a recap (a given text, the printed prompt, the Gemini audio recap and the
// transcript recap through Codex, Claude Code, Antigravity or Gemini).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/recap/RecapGemini.h"
#include "cli/recap/RecapPromptTemplates.h"
#include "cli/recap/SummarizeOptions.h"
#include "cli/sessions/SessionLookup.h"
#include "core/agents/CodexVerificationResult.h"

namespace murmelvane::cli {

class SummarizeCommand {
 public:
  explicit SummarizeCommand(SummarizeOptions options, RecapGemini gemini = RecapGemini());

  // Prints the command's own failures and throws CommandFailure; other errors leave unchanged.
  void run();

  // Key sources in order: --api-key, GEMINI_API_KEY, the keyring, the preference, then the
  // GEMINI_API_KEY line of scripts/.env beside the data directory and of ./.env.
  std::optional<std::string> resolveAPIKey() const;

 private:
  [[noreturn]] void fail(const std::string& message) const;
  SessionEntry resolveSession() const;
  void printUpToDate(const SessionEntry& session) const;
  void saveSummary(const std::string& text, const std::filesystem::path& summaryURL,
                   const SessionEntry& session) const;

  void emitPromptMigrationWarningIfNeeded(const std::optional<std::string>& warning, bool preferStderr) const;
  RenderedPromptInfo renderedAudioPrompt(const SessionEntry& session, const std::string& prompt) const;
  RenderedPromptInfo renderedTranscriptPrompt(const SessionEntry& session, const std::string& prompt) const;
  void printRenderedPrompt(const RenderedPromptInfo& info, const SessionEntry& session,
                           const std::optional<std::string>& promptMigrationWarning) const;

  std::string requireGeminiAPIKey() const;
  void warnAudioUsesGeminiIfNeeded() const;
  std::filesystem::path audioFileForSession(const std::filesystem::path& sessionURL) const;
  std::filesystem::path transcriptFileForSession(const SessionEntry& session) const;
  // The transcript as UTF-8 text; throws when it cannot be read or is not UTF-8.
  static std::string readTranscript(const std::filesystem::path& file);
  void summarizeFromAudio(const SessionEntry& session, const std::string& apiKey, const std::string& prompt,
                          const std::filesystem::path& summaryURL,
                          const std::optional<std::string>& promptMigrationWarning) const;
  void deleteUploadedFile(const std::string& fileURI, const std::string& apiKey) const;

  void summarizeFromTranscript(const SessionEntry& session, const std::string& prompt,
                               const std::filesystem::path& summaryURL,
                               const std::optional<std::string>& promptMigrationWarning) const;
  SummaryProvider resolveTranscriptProvider() const;

  SummarizeOptions options_;
  RecapGemini gemini_;
  // The automatic provider's finding, kept for the advice when Gemini has no key either.
  mutable std::optional<CodexVerificationResult> codexStatus_;
};

}  // namespace murmelvane::cli
