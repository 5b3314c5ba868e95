// The tool's processing-time estimates: the history read from every session's metadata.json, the
// samples each kind of step is matched on, the median-based estimate, and its display and JSON
// forms. The transcribe, recap and rename commands ask it before they start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane::cli {

struct CLIProcessingEstimate {
  double estimatedTotalSeconds = 0;
  int sampleCount = 0;

  // "~3m 20s based on 4 historical runs".
  std::string displayText() const;
  // {"estimatedTotalSeconds": seconds rounded to 0.1, "sampleCount": count}.
  platform::Json jsonObject() const;
  // "45s", "3m 20s", "1h 5m" after rounding to whole seconds (halves away from zero).
  static std::string formatDuration(double seconds);
};

// One estimator per use, on one thread at a time: the first estimate loads the history and later
// ones reuse it.
class CLIProcessingETAEstimator {
 public:
  static constexpr int minimumSamples = 2;
  static constexpr double fileNamingSizeCap = 4000;

  struct AIRecord {
    std::string provider;
    std::string model;
    std::optional<std::string> reasoningEffort;
    std::optional<std::string> serviceTier;
    double processingTimeSeconds = 0;
  };
  struct WhisperRecord {
    std::string model;
    std::optional<std::string> language;
    double processingTimeSeconds = 0;
    std::optional<double> commandProcessingTimeSeconds;
  };
  struct HistoricalRecord {
    std::optional<std::string> processingMode;
    std::optional<double> durationSeconds;
    std::optional<double> fileNamingProcessingTimeSeconds;
    std::optional<std::int64_t> transcriptLength;
    std::optional<AIRecord> ai;
    std::optional<WhisperRecord> whisper;
  };
  struct EstimateSample {
    double size = 0;
    double ratio = 0;
  };

  // The history of the data directory in effect (read when the first estimate is asked for).
  CLIProcessingETAEstimator();
  // The history of another folder (for tests and callers that know it).
  explicit CLIProcessingETAEstimator(std::filesystem::path dataDirectory);

  std::optional<CLIProcessingEstimate> estimateWhisper(const std::string& model, const std::string& language,
                                                       double audioDurationSeconds);
  std::optional<CLIProcessingEstimate> estimateTextSummary(const std::string& provider,
                                                           const std::string& model,
                                                           const std::optional<std::string>& reasoningEffort,
                                                           const std::optional<std::string>& serviceTier,
                                                           const std::string& processingMode,
                                                           std::int64_t transcriptLength);
  std::optional<CLIProcessingEstimate> estimateTextSummaryByAudioDuration(
      const std::string& provider, const std::string& model,
      const std::optional<std::string>& reasoningEffort, const std::optional<std::string>& serviceTier,
      const std::string& processingMode, double audioDurationSeconds);
  std::optional<CLIProcessingEstimate> estimateFileNaming(std::int64_t contentLength);
  std::optional<CLIProcessingEstimate> estimateGeminiAudio(const std::string& model,
                                                           double audioDurationSeconds);

  // The median ratio of the comparable (else the nearest) valid samples times the current size.
  static std::optional<CLIProcessingEstimate> estimate(const std::vector<EstimateSample>& samples,
                                                       double currentSize);
  static std::vector<HistoricalRecord> loadRecords(const std::filesystem::path& dataDirectory);
  static HistoricalRecord record(const platform::Json& metadata, const std::filesystem::path& sessionFolder);

 private:
  const std::vector<HistoricalRecord>& records();
  bool matchesTextSummary(const HistoricalRecord& record, const std::string& provider,
                          const std::string& model, const std::optional<std::string>& reasoningEffort,
                          const std::optional<std::string>& serviceTier,
                          const std::string& processingMode) const;

  std::optional<std::filesystem::path> dataDirectory_;
  std::optional<std::vector<HistoricalRecord>> cachedRecords_;
};

struct CLIProcessingETA {
  // "  <label>: <display text>" on standard output (the label and colon dim); nothing for nullopt.
  static void printLine(const std::optional<CLIProcessingEstimate>& estimate, const std::string& label);
  // One compact JSON line on standard error.
  static void logStartEvent(const platform::Json& event);
  // The metadata's "durationSeconds" when readable, else the given audio file's length, else that
  // of recording.m4a or recording.wav; nullopt when unknown.
  static std::optional<double> audioDurationSeconds(const std::filesystem::path& sessionURL,
                                                    const std::optional<std::filesystem::path>& audioURL);
};

}  // namespace murmelvane::cli
