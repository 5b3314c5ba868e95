// The AI recap service: construction, shared helpers, recap.md and the settings it reads.
#include "app/ai/AISummaryService.h"

#include "app/ai/AICancellationError.h"
#include "core/recap/RecapFile.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

CodexRunError::CodexRunError(std::string message, std::optional<fs::path> logURL)
    : Error(domainName, 1, std::move(message)), logURL_(std::move(logURL)) {}

std::string AISummaryService::defaultBaseURL() {
  return platform::GeminiClient(platform::GeminiClient::configuredBaseURL()).modelsURL();
}

namespace {

// The Gemini host of a model-collection URL.
std::string hostOf(std::string baseURL) {
  while (baseURL.ends_with("/")) baseURL.pop_back();
  constexpr std::string_view collection = "/v1beta/models";
  if (baseURL.ends_with(collection)) baseURL.erase(baseURL.size() - collection.size());
  return baseURL;
}

}  // namespace

AISummaryService::AISummaryService(std::string baseURL, std::uint64_t maxInMemoryUploadFallbackBytes,
                                   Environment environment)
    : baseURL_(std::move(baseURL)),
      maxInMemoryUploadFallbackBytes_(maxInMemoryUploadFallbackBytes),
      environment_(std::move(environment)),
      gemini_(hostOf(baseURL_), environment_.http),
      openAI_(environment_.openAIBaseURL, environment_.http) {
  if (environment_.preferences == nullptr) {
    ownPreferences_ = std::make_shared<platform::Preferences>(platform::Preferences::appDomain);
  }
}

platform::Preferences& AISummaryService::preferences() const {
  return environment_.preferences != nullptr ? *environment_.preferences : *ownPreferences_;
}

std::optional<std::string> AISummaryService::stringPreference(const std::string& key) const {
  try {
    return preferences().stringValue(key);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void AISummaryService::throwIfStopped(std::stop_token stop) const {
  if (stop.stop_requested()) throw AICancellationError();
}

double AISummaryService::secondsSince(std::chrono::steady_clock::time_point start) const {
  return std::chrono::duration<double>(environment_.clock->monotonicNow() - start).count();
}

RecapPromptBuilder AISummaryService::promptBuilder() const {
  return RecapPromptBuilder(environment_.promptSources ? *environment_.promptSources
                                                       : RecapPromptBuilder::defaultSources());
}

std::string AISummaryService::audioMimeType(const fs::path& audioURL) {
  return platform::GeminiClient::audioMimeType(audioURL);
}

// MARK: Recap file

fs::path AISummaryService::saveRecap(const std::string& text, const fs::path& audioURL,
                                     const std::optional<SessionContext>& sessionContext) const {
  return RecapFile::saveRecap(text, audioURL, sessionContext);
}

std::optional<platform::TimePoint> AISummaryService::recordedDate(const fs::path& audioURL) const {
  return RecapFile::recordedDate(audioURL);
}

}  // namespace murmelvane::app
