// Processing-time estimates from the history of past sessions.
#include "core/transcription/ProcessingETAEstimator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>

#include "core/session/JsonNumber.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SettingsFile.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

std::optional<std::string> stringValue(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  std::string trimmed = Text::trim(found->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

const Json* objectMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

bool positive(const std::optional<double>& value) {
  return value && *value > 0;
}

bool valid(const ProcessingETAEstimator::EstimateSample& sample) {
  return std::isfinite(sample.size) && std::isfinite(sample.ratio) && sample.size > 0 && sample.ratio > 0;
}

std::optional<std::int64_t> transcriptLength(const fs::path& folder) {
  const auto file = sessionFile(folder, SessionFileKind::transcript);
  if (!file) return std::nullopt;
  const auto bytes = platform::RegularFile::tryRead(*file, platform::RegularFile::Links::refuse,
                                                    platform::RegularFile::textLimit);
  if (!bytes || !Text::isValidUtf8(*bytes)) return std::nullopt;
  return static_cast<std::int64_t>(Text::graphemeCount(*bytes));
}

}  // namespace

ProcessingETAEstimator::ProcessingETAEstimator(Variant variant, std::optional<fs::path> dataDirectory)
    : variant_(variant), dataDirectory_(std::move(dataDirectory)) {}

// MARK: History

std::optional<std::string> ProcessingETAEstimator::normalizedSetting(
    const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = Text::lowercased(Text::trim(*value));
  if (text.empty()) return std::nullopt;
  return text;
}

ProcessingETAEstimator::HistoricalRecord ProcessingETAEstimator::record(const Json& metadata,
                                                                        const fs::path& sessionFolder,
                                                                        Variant variant) {
  HistoricalRecord record;
  record.processingMode = stringValue(metadata, "processingMode");
  record.durationSeconds = JsonNumber::lenient(metadata, "durationSeconds");
  record.processingTimeSeconds = JsonNumber::lenient(metadata, "processingTimeSeconds");
  if (variant == Variant::tool) {
    record.fileNamingProcessingTimeSeconds = JsonNumber::lenient(metadata, "fileNamingProcessingTimeSeconds");
  }
  record.transcriptLength = transcriptLength(sessionFolder);

  if (const Json* ai = objectMember(metadata, "ai")) {
    const auto provider = stringValue(*ai, "provider");
    const auto model = stringValue(*ai, "model");
    const auto time = JsonNumber::lenient(*ai, "processingTimeSeconds");
    if (provider && model && positive(time)) {
      record.ai = AIRecord{*provider, *model, stringValue(*ai, "reasoningEffort"),
                           stringValue(*ai, "serviceTier"), *time};
    }
  }
  if (!record.ai && variant == Variant::tool) {
    if (const Json* gemini = objectMember(metadata, "gemini")) {
      const auto model = stringValue(*gemini, "model");
      const auto time = JsonNumber::lenient(*gemini, "processingTimeSeconds");
      if (model && positive(time)) record.ai = AIRecord{"gemini", *model, std::nullopt, std::nullopt, *time};
    }
  }
  if (const Json* whisper = objectMember(metadata, "whisper")) {
    const auto model = stringValue(*whisper, "model");
    const auto time = JsonNumber::lenient(*whisper, "processingTimeSeconds");
    if (model && positive(time)) {
      record.whisper = WhisperRecord{*model, stringValue(*whisper, "language"), *time,
                                     JsonNumber::lenient(*whisper, "commandProcessingTimeSeconds")};
    }
  }
  return record;
}

std::vector<ProcessingETAEstimator::HistoricalRecord> ProcessingETAEstimator::loadRecords(
    const fs::path& dataDirectory, Variant variant) {
  std::vector<HistoricalRecord> records;
  std::error_code error;
  fs::recursive_directory_iterator walk(dataDirectory, fs::directory_options::skip_permission_denied, error);
  if (error) return records;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *walk;
    const std::string name = entry.path().filename().string();
    std::error_code statusError;
    const bool isDirectory = entry.is_directory(statusError);
    // Downloaded models are large trees with nothing to learn from.
    if (name.starts_with(".") || (isDirectory && name == "whisper-models")) {
      if (isDirectory) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(statusError)) continue;
    if (!SessionFileNaming::matches(name, SessionFileKind::metadata)) continue;
    const auto read = platform::JsonFile::readObject(entry.path());
    if (!read.isObject()) continue;
    records.push_back(record(read.object, entry.path().parent_path(), variant));
  }
  return records;
}

void ProcessingETAEstimator::setLoadsOnDemand(bool loads) {
  loadsOnDemand_ = loads;
}

fs::path ProcessingETAEstimator::historyFolder() const {
  return dataDirectory_ ? *dataDirectory_ : SettingsFile::dataDirectory();
}

void ProcessingETAEstimator::warmUp() {
  std::lock_guard lock(cacheLock_);
  if (!cachedRecords_) cachedRecords_ = loadRecords(historyFolder(), variant_);
}

bool ProcessingETAEstimator::isLoaded() const {
  std::lock_guard lock(cacheLock_);
  return cachedRecords_.has_value();
}

void ProcessingETAEstimator::invalidate() {
  std::lock_guard lock(cacheLock_);
  cachedRecords_.reset();
}

std::vector<ProcessingETAEstimator::HistoricalRecord> ProcessingETAEstimator::historicalRecords() {
  std::lock_guard lock(cacheLock_);
  if (!cachedRecords_) cachedRecords_ = loadRecords(historyFolder(), variant_);
  return *cachedRecords_;
}

std::optional<std::vector<ProcessingETAEstimator::HistoricalRecord>> ProcessingETAEstimator::records() {
  std::unique_lock lock(cacheLock_, std::defer_lock);
  const bool loads = loadsOnDemand_;
  // Without loading on demand, a load running elsewhere is not waited for.
  if (loads) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return std::nullopt;
  }
  if (!cachedRecords_) {
    if (!loads) return std::nullopt;
    cachedRecords_ = loadRecords(historyFolder(), variant_);
  }
  return cachedRecords_;
}

// MARK: Samples

double ProcessingETAEstimator::median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

std::vector<ProcessingETAEstimator::EstimateSample> ProcessingETAEstimator::nearestSamples(
    double currentSize, const std::vector<EstimateSample>& samples, std::size_t limit) {
  std::vector<EstimateSample> sorted = samples;
  const double target = std::log(currentSize);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const EstimateSample& a, const EstimateSample& b) {
    return std::abs(std::log(a.size) - target) < std::abs(std::log(b.size) - target);
  });
  if (sorted.size() > limit) sorted.resize(limit);
  return sorted;
}

std::vector<ProcessingETAEstimator::EstimateSample> ProcessingETAEstimator::samplesComparable(
    double currentSize, const std::vector<EstimateSample>& samples) {
  const double lower = std::max(1.0, currentSize / 4);
  const double upper = std::max(4 * currentSize, 1.0);
  std::vector<EstimateSample> comparable;
  for (const auto& sample : samples) {
    if (sample.size >= lower && sample.size <= upper) comparable.push_back(sample);
  }
  return comparable;
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::robustLinearEstimate(
    const std::vector<EstimateSample>& samples, double currentSize) {
  std::vector<EstimateSample> used = samples;
  if (used.size() > robustFitSampleLimit) used = nearestSamples(currentSize, used, robustFitSampleLimit);
  std::vector<double> slopes;
  for (std::size_t i = 0; i < used.size(); ++i) {
    for (std::size_t j = i + 1; j < used.size(); ++j) {
      const double ds = used[j].size - used[i].size;
      if (std::abs(ds) < 1) continue;
      const double ti = used[i].size * used[i].ratio;
      const double tj = used[j].size * used[j].ratio;
      slopes.push_back((tj - ti) / ds);
    }
  }
  if (slopes.empty()) return std::nullopt;
  const double slope = std::max(0.0, median(std::move(slopes)));
  std::vector<double> intercepts;
  intercepts.reserve(used.size());
  for (const auto& sample : used) intercepts.push_back(sample.size * sample.ratio - slope * sample.size);
  double intercept = median(std::move(intercepts));
  if (intercept < 0) {
    if (slope > 0) {
      intercept = 0;
    } else {
      return std::nullopt;
    }
  }
  if (slope == 0 && intercept == 0) return std::nullopt;
  const double value = slope * currentSize + intercept;
  if (!(value > 0) || !std::isfinite(value)) return std::nullopt;
  return ProcessingStageEstimate{value, static_cast<int>(used.size())};
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimate(
    const std::vector<EstimateSample>& samples, double currentSize, bool robustFit) {
  if (!(currentSize > 0) || !std::isfinite(currentSize)) return std::nullopt;
  std::vector<EstimateSample> validSamples;
  for (const auto& sample : samples) {
    if (valid(sample)) validSamples.push_back(sample);
  }
  if (validSamples.size() < static_cast<std::size_t>(minimumSamples)) return std::nullopt;

  if (robustFit && validSamples.size() >= 4) {
    if (auto fitted = robustLinearEstimate(validSamples, currentSize)) return fitted;
  }
  std::vector<EstimateSample> chosen = samplesComparable(currentSize, validSamples);
  if (chosen.size() < static_cast<std::size_t>(minimumSamples))
    chosen = nearestSamples(currentSize, validSamples, 5);

  std::vector<double> ratios;
  ratios.reserve(chosen.size());
  for (const auto& sample : chosen) ratios.push_back(sample.ratio);
  const double total = currentSize * median(std::move(ratios));
  if (!std::isfinite(total) || total <= 0) return std::nullopt;
  return ProcessingStageEstimate{total, static_cast<int>(chosen.size())};
}

// MARK: Stages

bool ProcessingETAEstimator::matchesTextSummary(const HistoricalRecord& record, const std::string& provider,
                                                const std::string& model,
                                                const std::optional<std::string>& reasoningEffort,
                                                const std::optional<std::string>& serviceTier,
                                                const std::string& processingMode) const {
  if (record.processingMode != processingMode) return false;
  if (!record.ai || record.ai->provider != provider || record.ai->model != model) return false;
  if (record.ai->processingTimeSeconds <= 0) return false;
  if (provider == "codex" || provider == "claude") {
    if (normalizedSetting(record.ai->reasoningEffort) != normalizedSetting(reasoningEffort)) return false;
  }
  if (provider == "codex" && normalizedSetting(record.ai->serviceTier) != normalizedSetting(serviceTier)) {
    return false;
  }
  return true;
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateFromHistory(
    double currentSize, const std::function<std::optional<EstimateSample>(const HistoricalRecord&)>& sample) {
  const auto history = records();
  if (!history) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : *history) {
    if (auto taken = sample(record)) samples.push_back(*taken);
  }
  return estimate(samples, currentSize, variant_ == Variant::application);
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateWhisper(const std::string& model,
                                                                               const std::string& language,
                                                                               double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  return estimateFromHistory(
      audioDurationSeconds, [&](const HistoricalRecord& record) -> std::optional<EstimateSample> {
        if (!positive(record.durationSeconds) || !record.whisper || record.whisper->model != model)
          return std::nullopt;
        if (language != "auto" && record.whisper->language && *record.whisper->language != language)
          return std::nullopt;
        const double time =
            record.whisper->commandProcessingTimeSeconds.value_or(record.whisper->processingTimeSeconds);
        if (!(time > 0)) return std::nullopt;
        return EstimateSample{*record.durationSeconds, time / *record.durationSeconds};
      });
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateGeminiAudio(
    const std::string& model, double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  return estimateFromHistory(
      audioDurationSeconds, [&](const HistoricalRecord& record) -> std::optional<EstimateSample> {
        if (record.processingMode != std::optional<std::string>("gemini") ||
            !positive(record.durationSeconds))
          return std::nullopt;
        if (!record.ai || record.ai->provider != "gemini" || record.ai->model != model) return std::nullopt;
        if (!(record.ai->processingTimeSeconds > 0)) return std::nullopt;
        return EstimateSample{*record.durationSeconds,
                              record.ai->processingTimeSeconds / *record.durationSeconds};
      });
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateTextSummary(
    const std::string& provider, const std::string& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, const std::string& processingMode,
    std::int64_t transcriptLength) {
  if (transcriptLength < 1) return std::nullopt;
  return estimateFromHistory(
      static_cast<double>(transcriptLength),
      [&](const HistoricalRecord& record) -> std::optional<EstimateSample> {
        if (!record.transcriptLength || *record.transcriptLength < 1) return std::nullopt;
        if (!matchesTextSummary(record, provider, model, reasoningEffort, serviceTier, processingMode))
          return std::nullopt;
        const auto size = static_cast<double>(*record.transcriptLength);
        return EstimateSample{size, record.ai->processingTimeSeconds / size};
      });
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateTextSummaryByAudioDuration(
    const std::string& provider, const std::string& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, const std::string& processingMode,
    double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  return estimateFromHistory(
      audioDurationSeconds, [&](const HistoricalRecord& record) -> std::optional<EstimateSample> {
        if (!positive(record.durationSeconds)) return std::nullopt;
        if (!matchesTextSummary(record, provider, model, reasoningEffort, serviceTier, processingMode))
          return std::nullopt;
        return EstimateSample{*record.durationSeconds,
                              record.ai->processingTimeSeconds / *record.durationSeconds};
      });
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateFileNaming(
    std::int64_t contentLength) {
  if (contentLength < 1) return std::nullopt;
  const double currentSize = std::min(static_cast<double>(contentLength), fileNamingSizeCap);
  return estimateFromHistory(
      currentSize, [](const HistoricalRecord& record) -> std::optional<EstimateSample> {
        if (!record.transcriptLength || *record.transcriptLength < 1) return std::nullopt;
        if (!positive(record.fileNamingProcessingTimeSeconds)) return std::nullopt;
        const double size = std::min(static_cast<double>(*record.transcriptLength), fileNamingSizeCap);
        return EstimateSample{size, *record.fileNamingProcessingTimeSeconds / size};
      });
}

std::optional<ProcessingStageEstimate> ProcessingETAEstimator::estimateTotal(
    const std::string& processingMode, const std::optional<std::string>& whisperModel,
    const std::optional<std::string>& whisperLanguage, const std::optional<std::string>& provider,
    const std::optional<std::string>& aiModel, double audioDurationSeconds,
    const std::optional<std::string>& reasoningEffort, const std::optional<std::string>& serviceTier) {
  if (!(audioDurationSeconds > 0) || !std::isfinite(audioDurationSeconds)) return std::nullopt;
  const auto history = records();
  if (!history) return std::nullopt;
  const std::optional<std::string> language =
      whisperLanguage && *whisperLanguage != "auto" ? whisperLanguage : std::nullopt;
  const auto effort = normalizedSetting(reasoningEffort);
  const auto tier = normalizedSetting(serviceTier);

  struct TotalSample {
    EstimateSample sample;
    std::optional<std::string> whisperModel, whisperLanguage, provider, aiModel, reasoningEffort, serviceTier;
  };
  std::vector<TotalSample> totals;
  for (const auto& record : *history) {
    if (record.processingMode != processingMode) continue;
    if (!positive(record.durationSeconds) || !positive(record.processingTimeSeconds)) continue;
    TotalSample total;
    total.sample = {*record.durationSeconds, *record.processingTimeSeconds / *record.durationSeconds};
    if (record.whisper) {
      total.whisperModel = record.whisper->model;
      total.whisperLanguage = record.whisper->language;
    }
    if (record.ai) {
      total.provider = record.ai->provider;
      total.aiModel = record.ai->model;
      total.reasoningEffort = normalizedSetting(record.ai->reasoningEffort);
      total.serviceTier = normalizedSetting(record.ai->serviceTier);
    }
    totals.push_back(std::move(total));
  }

  using Level = std::function<bool(const TotalSample&)>;
  std::vector<Level> aiLevels;
  if (provider) {
    const auto sameProvider = [provider](const TotalSample& s) { return s.provider == provider; };
    const auto sameModel = [aiModel](const TotalSample& s) { return s.aiModel == aiModel; };
    if (*provider == "codex") {
      aiLevels.push_back([=](const TotalSample& s) {
        return sameProvider(s) && sameModel(s) && s.reasoningEffort == effort && s.serviceTier == tier;
      });
    }
    if (*provider == "codex" || *provider == "claude") {
      aiLevels.push_back([=](const TotalSample& s) {
        return sameProvider(s) && sameModel(s) && s.reasoningEffort == effort;
      });
    }
    aiLevels.push_back([=](const TotalSample& s) { return sameProvider(s) && sameModel(s); });
    aiLevels.push_back(sameProvider);
  }
  const auto sameWhisper = [whisperModel](const TotalSample& s) {
    return s.whisperModel.has_value() && s.whisperModel == whisperModel;
  };
  const Level everything = [](const TotalSample&) { return true; };

  std::vector<Level> levels;
  if (whisperModel && provider) {
    for (const auto& ai : aiLevels) {
      levels.push_back([=](const TotalSample& s) {
        if (!ai(s) || !sameWhisper(s)) return false;
        return !(language && s.whisperLanguage) || *language == *s.whisperLanguage;
      });
    }
    levels.push_back(sameWhisper);
  } else if (whisperModel) {
    if (language) {
      levels.push_back([=](const TotalSample& s) {
        return sameWhisper(s) && (!s.whisperLanguage || *s.whisperLanguage == *language);
      });
    }
    levels.push_back(sameWhisper);
  } else if (provider) {
    levels = aiLevels;
  }
  levels.push_back(everything);

  const bool robust = variant_ == Variant::application;
  const auto matching = [&](const Level& level) {
    std::vector<EstimateSample> samples;
    for (const auto& total : totals) {
      if (level(total)) samples.push_back(total.sample);
    }
    return samples;
  };
  for (const auto& level : levels) {
    const auto comparable = samplesComparable(audioDurationSeconds, matching(level));
    if (comparable.size() < static_cast<std::size_t>(minimumSamples)) continue;
    if (auto result = estimate(comparable, audioDurationSeconds, robust)) return result;
  }
  for (const auto& level : levels) {
    const auto samples = matching(level);
    if (samples.size() < static_cast<std::size_t>(minimumSamples)) continue;
    if (auto result = estimate(samples, audioDurationSeconds, robust)) return result;
  }
  return std::nullopt;
}

}  // namespace murmelvane
