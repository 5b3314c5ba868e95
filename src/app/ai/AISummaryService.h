// The AI recap providers as one service: recaps, meeting titles and calendar choices through Gemini
// (text, and audio with the Files API upload), OpenAI chat completions, and the Claude Code, Codex and
// Antigravity agents; the agents' readiness checks and model lists; recap.md; and the model
// catalogue. Plain C++: every operation blocks its calling thread (never call one on the GUI thread;
// run it through platform::Tasks) and takes a stop token that ends it with AICancellationError at its
// next wait (a running agent is stopped, SIGTERM then SIGKILL 2 s later).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/AISummaryEnvironment.h"
#include "app/ai/RecapPromptBuilder.h"
#include "core/agents/AgentKind.h"
#include "core/agents/AgentSearch.h"
#include "core/agents/AntigravityExec.h"
#include "core/agents/AntigravityVerificationResult.h"
#include "core/agents/ClaudeModelOption.h"
#include "core/agents/ClaudeVerificationResult.h"
#include "core/agents/CodexCatalogModel.h"
#include "core/agents/CodexConfig.h"
#include "core/agents/CodexExec.h"
#include "core/agents/CodexProcessResult.h"
#include "core/agents/CodexVerificationResult.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/AIServiceError.h"
#include "core/recap/CalendarMatchReply.h"
#include "core/recap/ModelCatalogStore.h"
#include "core/recap/ProcessingResult.h"
#include "core/session/SessionContext.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/ai/GeminiClient.h"
#include "platform/ai/OpenAIClient.h"

namespace murmelvane::app {

// The error of a Codex run that ended with a non-zero status.
class CodexRunError : public Error {
 public:
  static constexpr const char* domainName = "AISummaryService.CodexRunError";
  CodexRunError(std::string message, std::optional<std::filesystem::path> logURL);
  const std::string& message() const { return description(); }
  // The failure log that received this run's entry; absent when it was not written.
  const std::optional<std::filesystem::path>& logURL() const { return logURL_; }

 private:
  std::optional<std::filesystem::path> logURL_;
};

class AISummaryService {
 public:
  static constexpr std::uint64_t defaultMaxInMemoryUploadFallbackBytes = 209'715'200;

  using Environment = AISummaryEnvironment;

  // The Gemini model collection ("<host>/v1beta/models"), from the configured host.
  static std::string defaultBaseURL();

  explicit AISummaryService(
      std::string baseURL = defaultBaseURL(),
      std::uint64_t maxInMemoryUploadFallbackBytes = defaultMaxInMemoryUploadFallbackBytes,
      Environment environment = Environment());

  const std::string& baseURL() const { return baseURL_; }
  std::uint64_t maxInMemoryUploadFallbackBytes() const { return maxInMemoryUploadFallbackBytes_; }

  // MARK: Gemini
  // True when the key works (the model list answers and a tiny generation succeeds); throws
  // otherwise. The key travels in a header, never in a URL.
  bool validateGeminiAPIKey(const std::string& key, std::stop_token stop = {}) const;
  void verifyGeminiGeneration(const std::string& apiKey, std::stop_token stop = {}) const;
  ProcessingResult generateGeminiRecap(const std::string& transcript, const std::string& apiKey,
                                       const std::optional<SessionContext>& sessionContext,
                                       std::stop_token stop = {}) const;
  ProcessingResult generateAudioRecap(const std::filesystem::path& audioURL, const std::string& apiKey,
                                      const std::optional<SessionContext>& sessionContext,
                                      std::stop_token stop = {}) const;
  // (file URI, MIME type) of the uploaded file.
  std::pair<std::string, std::string> uploadFile(const std::filesystem::path& fileURL,
                                                 const std::string& mimeType, const std::string& apiKey,
                                                 std::stop_token stop = {}) const;
  // Never throws; prints its outcome.
  void deleteUploadedFile(const std::string& fileURI, const std::string& apiKey) const;
  // "audio/mp4" for .m4a (any letter case), else "audio/wav".
  static std::string audioMimeType(const std::filesystem::path& audioURL);

  // MARK: OpenAI
  ProcessingResult generateOpenAIRecap(const std::string& transcript, const std::string& apiKey,
                                       const std::string& model,
                                       const std::optional<SessionContext>& sessionContext,
                                       std::stop_token stop = {}) const;

  // MARK: Agents
  // The agents always run in an empty private folder of their own, never in a session folder:
  // meeting text is outside input that must not steer an agent to the user's files.
  AgentInvocation codexInvocation() const;
  AgentInvocation claudeInvocation() const;
  AgentInvocation resolveAntigravityExecutable() const;
  CodexProcessResult runCodexProcess(const std::vector<std::string>& arguments,
                                     const std::optional<std::string>& standardInput,
                                     std::stop_token stop = {}) const;
  CodexProcessResult runClaudeProcess(const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& standardInput,
                                      std::stop_token stop = {}) const;
  // The options the successful run used and the service-tier notice of a retry. Throws CodexRunError
  // for a failed run and AICancellationError for a stopped one.
  std::pair<CodexExec::Options, std::optional<std::string>> runCodex(const CodexExec::Options& options,
                                                                     const std::string& prompt,
                                                                     std::stop_token stop = {}) const;
  ProcessingResult generateCodexRecap(const std::string& transcript, const std::optional<std::string>& model,
                                      const std::optional<std::string>& reasoningEffort,
                                      const std::optional<std::string>& serviceTier,
                                      const std::optional<SessionContext>& sessionContext,
                                      std::stop_token stop = {}) const;
  CodexVerificationResult verifyCodex(std::stop_token stop = {}) const;
  struct CodexTestOutcome {
    bool isReady = false;
    std::string message;
    std::optional<std::string> serviceTierNotice;
  };
  CodexTestOutcome testCodex(std::stop_token stop = {}) const;
  std::string codexReadinessSignature() const;
  std::vector<CodexCatalogModel> listCodexModels(std::stop_token stop = {}) const;
  CodexConfig::Settings resolveCodexSettings(const std::optional<std::string>& model,
                                             const std::optional<std::string>& reasoningEffort,
                                             const std::optional<std::string>& serviceTier) const;

  ClaudeVerificationResult verifyClaudeCode(std::stop_token stop = {}) const;
  ProcessingResult generateClaudeCodeRecap(const std::string& transcript,
                                           const std::optional<SessionContext>& sessionContext,
                                           const std::optional<std::string>& model,
                                           const std::optional<std::string>& effort,
                                           std::stop_token stop = {}) const;
  std::vector<ClaudeModelOption> listClaudeModels(std::stop_token stop = {}) const;
  // The model (trimmed, "sonnet" when blank) and effort (trimmed, lower-cased, "low" when blank).
  static std::pair<std::string, std::string> resolveClaudeSettings(const std::optional<std::string>& model,
                                                                   const std::optional<std::string>& effort);

  AntigravityExec::Response runAntigravity(const std::string& prompt, const std::optional<std::string>& model,
                                           std::stop_token stop = {}) const;
  ProcessingResult generateAntigravityRecap(const std::string& transcript,
                                            const std::optional<SessionContext>& sessionContext,
                                            const std::optional<std::string>& model,
                                            std::stop_token stop = {}) const;
  AntigravityVerificationResult verifyAntigravity(std::stop_token stop = {}) const;
  std::vector<AntigravityExec::Model> listAntigravityModels(std::stop_token stop = {}) const;
  // The model trimmed, or "antigravity-default" when absent or blank.
  static std::string resolveAntigravityModel(const std::optional<std::string>& model);

  // MARK: Calendar choice (the choice is kept only when it names one of the candidates offered)
  CalendarMatchReply resolveCalendarMatchWithGemini(const std::string& transcript,
                                                    const std::vector<CalendarEvent>& candidates,
                                                    const std::string& apiKey,
                                                    std::stop_token stop = {}) const;
  CalendarMatchReply resolveCalendarMatchWithOpenAI(const std::string& transcript,
                                                    const std::vector<CalendarEvent>& candidates,
                                                    const std::string& apiKey, const std::string& model,
                                                    std::stop_token stop = {}) const;
  CalendarMatchReply resolveCalendarMatchWithClaudeCode(const std::string& transcript,
                                                        const std::vector<CalendarEvent>& candidates,
                                                        const std::optional<std::string>& model,
                                                        const std::optional<std::string>& effort,
                                                        std::stop_token stop = {}) const;
  CalendarMatchReply resolveCalendarMatchWithAntigravity(const std::string& transcript,
                                                         const std::vector<CalendarEvent>& candidates,
                                                         const std::optional<std::string>& model,
                                                         std::stop_token stop = {}) const;
  // Codex answers into a file of its private folder; throws CodexRunError, AICancellationError, or
  // AIServiceError for a reply it cannot read.
  CalendarMatchReply resolveCalendarMatchWithCodex(const std::string& transcript,
                                                   const std::vector<CalendarEvent>& candidates,
                                                   const std::optional<std::string>& model,
                                                   const std::optional<std::string>& reasoningEffort,
                                                   const std::optional<std::string>& serviceTier,
                                                   std::stop_token stop = {}) const;

  // MARK: Session titles (never throw: a failure gives no title)
  std::optional<std::string> generateSessionTitleWithGemini(
      const std::string& transcript, const std::optional<SessionContext>& sessionContext,
      const std::string& apiKey, std::stop_token stop = {}) const;
  std::optional<std::string> generateSessionTitleWithOpenAI(
      const std::string& transcript, const std::optional<SessionContext>& sessionContext,
      const std::string& apiKey, const std::string& model, std::stop_token stop = {}) const;
  std::optional<std::string> generateSessionTitleWithClaudeCode(
      const std::string& transcript, const std::optional<std::string>& model,
      const std::optional<std::string>& effort, const std::optional<SessionContext>& sessionContext,
      std::stop_token stop = {}) const;
  std::optional<std::string> generateSessionTitleWithAntigravity(
      const std::string& transcript, const std::optional<SessionContext>& sessionContext,
      const std::optional<std::string>& model, std::stop_token stop = {}) const;
  std::optional<std::string> generateSessionTitleWithCodex(
      const std::string& transcript, const std::optional<SessionContext>& sessionContext,
      const std::optional<std::string>& model, const std::optional<std::string>& reasoningEffort,
      const std::optional<std::string>& serviceTier, std::stop_token stop = {}) const;

  // MARK: Recap file and catalogue
  std::filesystem::path saveRecap(const std::string& text, const std::filesystem::path& audioURL,
                                  const std::optional<SessionContext>& sessionContext) const;
  std::optional<platform::TimePoint> recordedDate(const std::filesystem::path& audioURL) const;
  const ModelCatalogStore& catalog() const { return environment_.catalog; }
  ModelCatalog loadModelCatalog() const { return environment_.catalog.loadModelCatalog(); }

 private:
  struct RetryLabels {
    const char* apiError;      // "⚠️ Gemini text API error (" …
    const char* networkError;  // "⚠️ Gemini text network error: " …
  };
  // One request with up to three attempts, waits of 2 and 4 s, and a deadline tested before each.
  template <typename Parse>
  auto requestWithRetries(const std::function<platform::HttpResponse()>& send, Parse parse,
                          const RetryLabels& labels, std::chrono::seconds deadline,
                          bool retryBodyThatIsNotJSON, AIServiceError::Service service,
                          std::stop_token stop) const -> decltype(parse(""));
  ProcessingResult requestGeminiText(const std::string& prompt, const std::string& apiKey,
                                     std::int64_t maxOutputTokens, std::stop_token stop) const;
  ProcessingResult requestAudioRecap(const std::string& fileURI, const std::string& mimeType,
                                     const std::optional<SessionContext>& sessionContext,
                                     const std::string& apiKey, std::int64_t maxOutputTokens,
                                     std::stop_token stop) const;
  ProcessingResult parseGeminiResponse(const std::string& body) const;
  std::pair<std::string, std::string> uploadAttempt(const std::filesystem::path& fileURL,
                                                    const std::string& displayName, std::uint64_t fileSize,
                                                    const std::string& mimeType, const std::string& apiKey,
                                                    bool inMemory, std::stop_token stop) const;
  // The text Codex wrote into a file of a private folder for this prompt (the folder goes with it).
  std::string codexAnswer(const std::string& prompt, const std::string& filePrefix,
                          const std::optional<std::string>& model,
                          const std::optional<std::string>& reasoningEffort,
                          const std::optional<std::string>& serviceTier, std::stop_token stop) const;
  CodexProcessResult runAgent(AgentKind kind, const AgentInvocation& invocation,
                              const std::vector<std::string>& arguments,
                              const std::optional<std::string>& standardInput, std::stop_token stop) const;
  std::optional<std::string> stringPreference(const std::string& key) const;
  void throwIfStopped(std::stop_token stop) const;
  double secondsSince(std::chrono::steady_clock::time_point start) const;
  RecapPromptBuilder promptBuilder() const;
  platform::Preferences& preferences() const;

  std::string baseURL_;
  std::uint64_t maxInMemoryUploadFallbackBytes_;
  Environment environment_;
  platform::GeminiClient gemini_;
  platform::OpenAIClient openAI_;
  std::shared_ptr<platform::Preferences> ownPreferences_;
  platform::Log codexLog_{"Codex", "Codex"};
  platform::Log antigravityLog_{"Antigravity", "Antigravity"};
};

}  // namespace murmelvane::app
