// The recap command's estimates.
#include "cli/recap/RecapEstimates.h"

#include "cli/recap/RecapGemini.h"
#include "cli/recap/RecapSettings.h"
#include "core/agents/AntigravityExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Text.h"

namespace murmelvane::cli {

using platform::Text;

namespace {

std::optional<std::string> codexSetting(const std::optional<std::string>& option,
                                        const std::string& preference, const std::string& configKey) {
  if (auto value = RecapSettings::setting(option, preference)) return value;
  return RecapSettings::codexConfigString(configKey);
}

}  // namespace

std::string RecapEstimates::codexReasoningEffortForETA() const {
  const std::string value = Text::lowercased(
      codexSetting(options_.codexReasoningEffort, PreferenceKeys::codexReasoningEffort, "model_reasoning_effort")
          .value_or("codex-default"));
  if (value == "minimal" || value == "none") return "low";
  return value;
}

std::string RecapEstimates::codexServiceTierForETA() const {
  return Text::lowercased(codexSetting(options_.codexServiceTier, PreferenceKeys::codexServiceTier, "service_tier")
                              .value_or("codex-default"));
}

std::string RecapEstimates::claudeEffortForETA() const {
  return Text::lowercased(RecapSettings::setting(options_.claudeEffort, PreferenceKeys::claudeEffort).value_or("low"));
}

std::optional<SummaryETASettings> RecapEstimates::summaryETASettings(SummaryProvider provider) const {
  switch (provider) {
    case SummaryProvider::automatic:
      return std::nullopt;
    case SummaryProvider::codex:
      return SummaryETASettings{
          "codex", codexSetting(options_.codexModel, PreferenceKeys::codexModel, "model").value_or("codex-default"),
          codexReasoningEffortForETA(), codexServiceTierForETA()};
    case SummaryProvider::claude:
      return SummaryETASettings{
          "claude", RecapSettings::setting(options_.claudeModel, PreferenceKeys::claudeModel).value_or("sonnet"),
          claudeEffortForETA(), std::nullopt};
    case SummaryProvider::antigravity:
      return SummaryETASettings{
          "antigravity",
          RecapSettings::setting(options_.antigravityModel, std::string(AntigravityExec::modelDefaultsKey))
              .value_or(std::string(AntigravityExec::defaultModelLabel)),
          std::nullopt, std::nullopt};
    case SummaryProvider::gemini:
      return SummaryETASettings{"gemini", RecapGemini::geminiModelName(), std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

std::optional<CLIProcessingEstimate> RecapEstimates::transcriptRecapEstimate(
    CLIProcessingETAEstimator& estimator, SummaryProvider provider, const std::filesystem::path& sessionURL,
    std::int64_t transcriptLength) const {
  const auto settings = summaryETASettings(provider);
  if (!settings) return std::nullopt;
  if (auto byLength =
          estimator.estimateTextSummary(settings->provider, settings->model, settings->reasoningEffort,
                                        settings->serviceTier, "hybrid", transcriptLength)) {
    return byLength;
  }
  const auto duration = CLIProcessingETA::audioDurationSeconds(sessionURL, std::nullopt);
  if (!duration) return std::nullopt;
  return estimator.estimateTextSummaryByAudioDuration(settings->provider, settings->model,
                                                      settings->reasoningEffort, settings->serviceTier,
                                                      "hybrid", *duration);
}

std::optional<CLIProcessingEstimate> RecapEstimates::geminiAudioEstimate(
    CLIProcessingETAEstimator& estimator, const std::filesystem::path& sessionURL,
    const std::filesystem::path& audioFile) const {
  const auto duration = CLIProcessingETA::audioDurationSeconds(sessionURL, audioFile);
  if (!duration || !(*duration > 0)) return std::nullopt;
  return estimator.estimateGeminiAudio(RecapGemini::geminiModelName(), *duration);
}

}  // namespace murmelvane::cli
