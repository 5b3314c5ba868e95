// What the recap command asks of the estimator: the settings a transcript recap is matched on,
// the transcript estimate with its fallback to the recording's length, and the Gemini audio estimate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/CLIProcessingETA.h"
#include "cli/recap/SummarizeOptions.h"

namespace murmelvane::cli {

struct SummaryETASettings {
  std::string provider;
  std::string model;
  std::optional<std::string> reasoningEffort;
  std::optional<std::string> serviceTier;
  bool operator==(const SummaryETASettings&) const = default;
};

class RecapEstimates {
 public:
  explicit RecapEstimates(const SummarizeOptions& options) : options_(options) {}

  // nullopt for auto; otherwise the provider's row of options, preferences and defaults.
  std::optional<SummaryETASettings> summaryETASettings(SummaryProvider provider) const;
  std::string codexReasoningEffortForETA() const;
  std::string codexServiceTierForETA() const;
  std::string claudeEffortForETA() const;

  std::optional<CLIProcessingEstimate> transcriptRecapEstimate(CLIProcessingETAEstimator& estimator,
                                                               SummaryProvider provider,
                                                               const std::filesystem::path& sessionURL,
                                                               std::int64_t transcriptLength) const;
  std::optional<CLIProcessingEstimate> geminiAudioEstimate(CLIProcessingETAEstimator& estimator,
                                                           const std::filesystem::path& sessionURL,
                                                           const std::filesystem::path& audioFile) const;

 private:
  const SummarizeOptions& options_;
};

}  // namespace murmelvane::cli
