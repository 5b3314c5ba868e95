// User-facing texts of the pipeline and its small estimate and model rules.
#include "app/pipeline/ProcessingNotices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/ai/AISummaryService.h"
#include "app/categories/CategoryManager.h"
#include "core/agents/AgentSearch.h"
#include "core/agents/AntigravityExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::app {

bool ProcessingNotices::meetingReadyNotificationsEnabled(const platform::Preferences& preferences) {
  return preferences.boolValue(meetingReadyKey).value_or(true);
}

std::string ProcessingNotices::completionNotificationBody(
    const std::string& message, const std::filesystem::path& audioFile,
    const std::optional<LinkedCalendarEvent>& linkedEvent, const std::filesystem::path& dataDirectory) {
  std::string body = message;
  if (const auto category = CategoryManager::category(audioFile.parent_path(), dataDirectory))
    body += "\nFolder: " + category->name;
  if (linkedEvent) body += "\nMeeting: " + linkedEvent->title;
  return body;
}

std::map<std::string, std::string> ProcessingNotices::captureOutcomeFields(
    const std::optional<CaptureSummary>& summary, const std::string& reason) {
  std::map<std::string, std::string> fields{{"reason", reason}};
  if (!summary) return fields;
  const auto threeDecimals = [](double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return std::string(buffer);
  };
  fields["recordedSeconds"] = threeDecimals(summary->recordedSeconds);
  fields["audioSeconds"] = threeDecimals(summary->audioSeconds);
  fields["notWrittenSeconds"] = threeDecimals(summary->notWrittenSeconds);
  const double recorded = summary->recordedSeconds;
  const double audio = summary->audioSeconds;
  std::string outcome = "complete";
  if (std::isnan(recorded) || recorded < 10) {
    outcome = "complete";
  } else if (audio < std::min(0.1 * recorded, 30.0)) {
    outcome = "failed";
  } else if (audio < 0.8 * recorded) {
    outcome = "partial";
  }
  fields["outcome"] = outcome;
  if (summary->partialCaptureNotice) fields["partialWarning"] = *summary->partialCaptureNotice;
  return fields;
}

std::string ProcessingNotices::audioRecapUnavailableMessage(AIProvider selected, bool agentInstalled) {
  // With no agent here, none of them is offered as needing no key: what each way takes is said.
  if (selected == AIProvider::gemini && !agentInstalled) {
    return "Audio Recap needs a Gemini API key, so this recording was saved as audio only. Paste a Gemini "
           "key in "
           "Settings > AI, or install Codex, Claude Code or Antigravity, sign in to it and switch Settings > "
           "Recording to Transcript + Recap to get recaps without a key.";
  }
  if (selected == AIProvider::gemini) {
    return "Audio Recap needs a Gemini API key, so this recording was saved as audio only. Open Settings > "
           "Recording and switch to Transcript + Recap to get recaps with Codex, Claude Code or Antigravity "
           "instead "
           "— no key needed — or paste a Gemini key in Settings > AI.";
  }
  const auto name = AIProviders::displayName(selected);
  return "Audio Recap sends audio to Gemini, but " + name +
         " is the selected provider. This recording was saved as audio only. Switch Settings > Recording to "
         "Transcript + Recap to use " +
         name + ", or select Gemini in Settings > AI.";
}

std::string ProcessingNotices::audioRecapUnverifiedKeyMessage(const std::string& reason) {
  std::string why = platform::Text::trim(reason);
  if (!why.empty() && why.back() == '.') why.pop_back();
  return "Audio Recap could not verify the stored Gemini API key (" + why +
         "), so this recording was saved as audio only. The key is kept: once this computer is online, check it "
         "again in Settings > AI.";
}

std::string ProcessingNotices::audioRecapRefusedKeyMessage(const std::string& reason) {
  std::string why = platform::Text::trim(reason);
  if (!why.empty() && why.back() == '.') why.pop_back();
  return "Gemini refused the stored API key (" + why +
         "), so this recording was saved as audio only. Paste a working Gemini key in Settings > AI, or switch "
         "Settings > Recording to Transcript + Recap to get recaps from the transcript instead.";
}

std::string ProcessingNotices::audioRecapKeyTroubleMessage(const StoredGeminiKeyTrouble& trouble) {
  return trouble.refused ? audioRecapRefusedKeyMessage(trouble.reason) : audioRecapUnverifiedKeyMessage(trouble.reason);
}

std::optional<ProcessingStageEstimate> ProcessingNotices::sumStageEstimates(
    const std::vector<std::optional<ProcessingStageEstimate>>& stages) {
  if (stages.empty()) return std::nullopt;
  double seconds = 0;
  int samples = 0;
  bool first = true;
  for (const auto& stage : stages) {
    if (!stage) return std::nullopt;
    seconds += stage->estimatedTotalSeconds;
    samples = first ? stage->sampleCount : std::min(samples, stage->sampleCount);
    first = false;
  }
  return ProcessingStageEstimate{1.1 * seconds + 5, samples};
}

std::string ProcessingNotices::calendarDisambiguationModel(AIProvider provider,
                                                           const platform::Preferences& preferences) {
  switch (provider) {
    case AIProvider::codex:
      return preferences.stringValue(PreferenceKeys::codexModel).value_or("codex-default");
    case AIProvider::claude:
      return preferences.stringValue(PreferenceKeys::claudeModel).value_or("sonnet");
    case AIProvider::antigravity:
      return AISummaryService::resolveAntigravityModel(
          preferences.stringValue(std::string(AntigravityExec::modelDefaultsKey)));
    case AIProvider::gemini:
    case AIProvider::openai: {
      const auto catalogue = AISummaryService().loadModelCatalog();
      return provider == AIProvider::gemini ? catalogue.activeModelId : catalogue.activeOpenAIModelId;
    }
  }
  return "";
}

bool ProcessingNotices::previousRecapRunMatchesSettings(const SessionPeopleService::PreviousRecapRun& run,
                                                        AIProvider provider,
                                                        const platform::Preferences& preferences) {
  if (!run.provider || *run.provider != AIProviders::rawValue(provider)) return false;
  const auto equal = [](const std::optional<std::string>& stored, const std::string& current) {
    return stored && *stored == current;
  };
  switch (provider) {
    case AIProvider::codex: {
      const auto settings = AISummaryService().resolveCodexSettings(
          preferences.stringValue(PreferenceKeys::codexModel), preferences.stringValue(PreferenceKeys::codexReasoningEffort),
          preferences.stringValue(PreferenceKeys::codexServiceTier));
      return equal(run.model, settings.model) && equal(run.reasoningEffort, settings.reasoningEffort) &&
             equal(run.serviceTier, settings.serviceTier);
    }
    case AIProvider::claude: {
      const auto [model, effort] = AISummaryService::resolveClaudeSettings(
          preferences.stringValue(PreferenceKeys::claudeModel), preferences.stringValue(PreferenceKeys::claudeEffort));
      return equal(run.model, model) && equal(run.reasoningEffort, effort);
    }
    case AIProvider::antigravity:
    case AIProvider::gemini:
    case AIProvider::openai:
      return equal(run.model, calendarDisambiguationModel(provider, preferences));
  }
  return false;
}

std::string ProcessingNotices::codexRepairPrompt(const CodexVerificationResult& result,
                                                 const platform::Preferences& preferences) {
  const auto settings = AISummaryService().resolveCodexSettings(
      preferences.stringValue(PreferenceKeys::codexModel), preferences.stringValue(PreferenceKeys::codexReasoningEffort),
      preferences.stringValue(PreferenceKeys::codexServiceTier));
  std::string prompt =
      "Fix Codex CLI compatibility for the Murmelvane Linux app before I record a meeting.\n\nCurrent "
      "check:\n- "
      "Executable: ";
  prompt += result.executablePath;
  prompt += "\n- Version: " + result.version.value_or("unknown");
  prompt += "\n- Model: " + settings.model;
  prompt += "\n- Reasoning effort: " + settings.reasoningEffort;
  prompt += "\n- Service tier: " + settings.serviceTier;
  prompt += "\n- Login: " + result.loginStatus.value_or("unknown");
  prompt += "\n- Error: " + result.message;
  prompt +=
      "\n\nPlease update or repair the local Codex CLI, preserve my login, and verify that this exact model "
      "can "
      "complete a small `codex exec` request. If the working Codex binary is outside the normal GUI app "
      "PATH, "
      "configure Murmelvane with:\n\n" +
      AgentSearch::customPathInstruction(
          PreferenceKeys::codexCLIPath, "<absolute path to codex>",
          platform::Paths::preferencesDirectory() / (std::string(platform::Preferences::appDomain) + ".json")) +
      "\n\nDo not change Murmelvane's recording files or calendar data.";
  return prompt;
}

}  // namespace murmelvane::app
