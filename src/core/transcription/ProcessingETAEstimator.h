// Processing-time estimates learnt from the history on disk: every processed session's metadata.json
// says how long its audio was and how long its steps took with which models and settings. Similar past
// runs become samples of seconds per unit of input, scaled to the input at hand. The application and
// the command-line tool share it; the tool's variant skips the robust linear fit, also reads the older
// "gemini" section as a Gemini AI record and estimates the title step.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/Json.h"

namespace murmelvane {

class ProcessingETAEstimator {
 public:
  enum class Variant { application, tool };

  static constexpr int minimumSamples = 2;
  static constexpr double fileNamingSizeCap = 4000;
  static constexpr std::size_t robustFitSampleLimit = 200;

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
    std::optional<double> processingTimeSeconds;
    std::optional<double> fileNamingProcessingTimeSeconds;
    std::optional<std::int64_t> transcriptLength;
    std::optional<AIRecord> ai;
    std::optional<WhisperRecord> whisper;
  };
  struct EstimateSample {
    double size = 0;
    double ratio = 0;
  };

  // The history of the data directory in effect when it is first loaded, or of `dataDirectory`.
  explicit ProcessingETAEstimator(Variant variant = Variant::application,
                                  std::optional<std::filesystem::path> dataDirectory = std::nullopt);
  virtual ~ProcessingETAEstimator() = default;
  ProcessingETAEstimator(const ProcessingETAEstimator&) = delete;
  ProcessingETAEstimator& operator=(const ProcessingETAEstimator&) = delete;

  // Threading: every estimate may be called from any thread. The first one after construction or an
  // invalidation walks the data directory while holding the cache lock (other callers wait for it),
  // unless loading on demand is off: then an estimate made before the history is loaded is none and
  // never touches the disk, so the main thread can ask without blocking while warmUp() runs elsewhere.
  void setLoadsOnDemand(bool loads);
  // Loads the history when it is absent (blocks on disk).
  void warmUp();
  bool isLoaded() const;
  // Drops the history; the next load sees the sessions processed since.
  void invalidate();
  // The cached history, loaded first when absent (blocks on disk).
  std::vector<HistoricalRecord> historicalRecords();

  std::optional<ProcessingStageEstimate> estimateWhisper(const std::string& model,
                                                         const std::string& language,
                                                         double audioDurationSeconds);
  std::optional<ProcessingStageEstimate> estimateGeminiAudio(const std::string& model,
                                                             double audioDurationSeconds);
  std::optional<ProcessingStageEstimate> estimateTextSummary(
      const std::string& provider, const std::string& model,
      const std::optional<std::string>& reasoningEffort, const std::optional<std::string>& serviceTier,
      const std::string& processingMode, std::int64_t transcriptLength);
  std::optional<ProcessingStageEstimate> estimateTextSummaryByAudioDuration(
      const std::string& provider, const std::string& model,
      const std::optional<std::string>& reasoningEffort, const std::optional<std::string>& serviceTier,
      const std::string& processingMode, double audioDurationSeconds);
  // The title step, from "fileNamingProcessingTimeSeconds" (sizes capped at fileNamingSizeCap characters).
  std::optional<ProcessingStageEstimate> estimateFileNaming(std::int64_t contentLength);
  // The whole job, from the runs of the same mode matched at the most specific level that gives an
  // estimate. "auto" as the language counts as none.
  std::optional<ProcessingStageEstimate> estimateTotal(
      const std::string& processingMode, const std::optional<std::string>& whisperModel,
      const std::optional<std::string>& whisperLanguage, const std::optional<std::string>& provider,
      const std::optional<std::string>& aiModel, double audioDurationSeconds,
      const std::optional<std::string>& reasoningEffort, const std::optional<std::string>& serviceTier);

  // Samples to an estimate: valid samples only (positive, finite); the robust linear fit first (with
  // `robustFit` and at least 4 samples); else the median ratio of the comparable samples, or of the 5
  // nearest, times the current size.
  static std::optional<ProcessingStageEstimate> estimate(const std::vector<EstimateSample>& samples,
                                                         double currentSize, bool robustFit = true);
  // Median slope over pairs of sizes at least 1 apart and median intercept, over the 200 samples nearest
  // to the current size; none when the fit fails.
  static std::optional<ProcessingStageEstimate> robustLinearEstimate(
      const std::vector<EstimateSample>& samples, double currentSize);
  // Sorted by |ln(size) - ln(x)| (stable), the first `limit`.
  static std::vector<EstimateSample> nearestSamples(double currentSize,
                                                    const std::vector<EstimateSample>& samples,
                                                    std::size_t limit);
  // Sizes between max(1, x/4) and max(4x, 1), both included.
  static std::vector<EstimateSample> samplesComparable(double currentSize,
                                                       const std::vector<EstimateSample>& samples);
  static double median(std::vector<double> values);
  // Trimmed, lower-cased; empty counts as none.
  static std::optional<std::string> normalizedSetting(const std::optional<std::string>& value);

  static std::vector<HistoricalRecord> loadRecords(const std::filesystem::path& dataDirectory,
                                                   Variant variant);
  static HistoricalRecord record(const platform::Json& metadata, const std::filesystem::path& sessionFolder,
                                 Variant variant);

  Variant variant() const { return variant_; }

 private:
  // A copy of the history, or none when it is not loaded and may not be loaded now.
  std::optional<std::vector<HistoricalRecord>> records();
  // The estimate for `currentSize` from the samples `sample` takes from the history, at most one a
  // record; none when the history is not loaded and may not be loaded now.
  std::optional<ProcessingStageEstimate> estimateFromHistory(
      double currentSize,
      const std::function<std::optional<EstimateSample>(const HistoricalRecord&)>& sample);
  std::filesystem::path historyFolder() const;
  bool matchesTextSummary(const HistoricalRecord& record, const std::string& provider,
                          const std::string& model, const std::optional<std::string>& reasoningEffort,
                          const std::optional<std::string>& serviceTier,
                          const std::string& processingMode) const;

  const Variant variant_;
  const std::optional<std::filesystem::path> dataDirectory_;
  mutable std::mutex cacheLock_;
  std::optional<std::vector<HistoricalRecord>> cachedRecords_;
  std::atomic<bool> loadsOnDemand_ = true;
};

// The tool's twin: one estimator per use.
class CLIProcessingETAEstimator : public ProcessingETAEstimator {
 public:
  CLIProcessingETAEstimator() : ProcessingETAEstimator(Variant::tool) {}
  explicit CLIProcessingETAEstimator(std::filesystem::path dataDirectory)
      : ProcessingETAEstimator(Variant::tool, std::move(dataDirectory)) {}

  static std::optional<ProcessingStageEstimate> estimate(const std::vector<EstimateSample>& samples,
                                                         double currentSize) {
    return ProcessingETAEstimator::estimate(samples, currentSize, false);
  }
  static std::vector<HistoricalRecord> loadRecords(const std::filesystem::path& dataDirectory) {
    return ProcessingETAEstimator::loadRecords(dataDirectory, Variant::tool);
  }
  static HistoricalRecord record(const platform::Json& metadata, const std::filesystem::path& sessionFolder) {
    return ProcessingETAEstimator::record(metadata, sessionFolder, Variant::tool);
  }
};

using CLIProcessingEstimate = ProcessingStageEstimate;

}  // namespace murmelvane
