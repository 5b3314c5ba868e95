// Processing-time estimates from the history of past sessions.
#include "cli/recap/CLIProcessingETAEstimator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "cli/AudioTools.h"
#include "cli/Config.h"
#include "cli/Output.h"
#include "cli/SessionInfo.h"
#include "cli/recap/RecapOutput.h"
#include "core/SessionFileKind.h"
#include "platform/Text.h"

namespace murmelvane::cli {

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

std::optional<double> doubleValue(const Json& object, const char* key) {
  return SessionInfo::doubleValue(object, key);
}

const Json* objectMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

std::optional<std::string> normalized(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = Text::lowercased(Text::trim(*value));
  if (text.empty()) return std::nullopt;
  return text;
}

bool positive(const std::optional<double>& value) {
  return value && *value > 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

std::optional<std::int64_t> transcriptLength(const fs::path& folder) {
  const auto file = Config::sessionFile(folder, SessionFileKind::transcript);
  if (!file) return std::nullopt;
  std::ifstream stream(*file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream text;
  text << stream.rdbuf();
  const std::string bytes = text.str();
  if (!Text::isValidUtf8(bytes)) return std::nullopt;
  return static_cast<std::int64_t>(Text::graphemeCount(bytes));
}

}  // namespace

// MARK: Estimate

std::string CLIProcessingEstimate::formatDuration(double seconds) {
  long long total = std::isfinite(seconds) ? std::llround(seconds) : 0;
  if (total < 0) total = 0;
  if (total < 60) return std::to_string(total) + "s";
  if (total < 3600) return std::to_string(total / 60) + "m " + std::to_string(total % 60) + "s";
  return std::to_string(total / 3600) + "h " + std::to_string(total % 3600 / 60) + "m";
}

std::string CLIProcessingEstimate::displayText() const {
  return "~" + formatDuration(estimatedTotalSeconds) + " based on " + std::to_string(sampleCount) +
         " historical runs";
}

Json CLIProcessingEstimate::jsonObject() const {
  return Json{{"estimatedTotalSeconds", std::round(estimatedTotalSeconds * 10.0) / 10.0},
              {"sampleCount", sampleCount}};
}

// MARK: History

CLIProcessingETAEstimator::CLIProcessingETAEstimator() = default;

CLIProcessingETAEstimator::CLIProcessingETAEstimator(fs::path dataDirectory)
    : dataDirectory_(std::move(dataDirectory)) {}

CLIProcessingETAEstimator::HistoricalRecord CLIProcessingETAEstimator::record(const Json& metadata,
                                                                              const fs::path& sessionFolder) {
  HistoricalRecord record;
  record.processingMode = stringValue(metadata, "processingMode");
  record.durationSeconds = doubleValue(metadata, "durationSeconds");
  record.fileNamingProcessingTimeSeconds = doubleValue(metadata, "fileNamingProcessingTimeSeconds");
  record.transcriptLength = transcriptLength(sessionFolder);

  if (const Json* ai = objectMember(metadata, "ai")) {
    const auto provider = stringValue(*ai, "provider");
    const auto model = stringValue(*ai, "model");
    const auto time = doubleValue(*ai, "processingTimeSeconds");
    if (provider && model && positive(time)) {
      record.ai = AIRecord{*provider, *model, stringValue(*ai, "reasoningEffort"),
                           stringValue(*ai, "serviceTier"), *time};
    }
  }
  if (!record.ai) {
    if (const Json* gemini = objectMember(metadata, "gemini")) {
      const auto model = stringValue(*gemini, "model");
      const auto time = doubleValue(*gemini, "processingTimeSeconds");
      if (model && positive(time)) record.ai = AIRecord{"gemini", *model, std::nullopt, std::nullopt, *time};
    }
  }
  if (const Json* whisper = objectMember(metadata, "whisper")) {
    const auto model = stringValue(*whisper, "model");
    const auto time = doubleValue(*whisper, "processingTimeSeconds");
    if (model && positive(time)) {
      record.whisper = WhisperRecord{*model, stringValue(*whisper, "language"), *time,
                                     doubleValue(*whisper, "commandProcessingTimeSeconds")};
    }
  }
  return record;
}

std::vector<CLIProcessingETAEstimator::HistoricalRecord> CLIProcessingETAEstimator::loadRecords(
    const fs::path& dataDirectory) {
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
    if (name.starts_with(".") || (isDirectory && name == "whisper-models")) {
      if (isDirectory) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(statusError)) continue;
    if (!SessionFileNaming::matches(name, SessionFileKind::metadata)) continue;
    const auto read = platform::JsonFile::readObject(entry.path());
    if (!read.isObject()) continue;
    records.push_back(record(read.object, entry.path().parent_path()));
  }
  return records;
}

const std::vector<CLIProcessingETAEstimator::HistoricalRecord>& CLIProcessingETAEstimator::records() {
  if (!cachedRecords_)
    cachedRecords_ = loadRecords(dataDirectory_ ? *dataDirectory_ : Config::dataDirectory());
  return *cachedRecords_;
}

// MARK: Samples

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimate(
    const std::vector<EstimateSample>& samples, double currentSize) {
  std::vector<EstimateSample> valid;
  for (const auto& sample : samples) {
    if (std::isfinite(sample.size) && std::isfinite(sample.ratio) && sample.size > 0 && sample.ratio > 0) {
      valid.push_back(sample);
    }
  }
  if (valid.size() < static_cast<std::size_t>(minimumSamples)) return std::nullopt;

  const double lower = std::max(1.0, 0.25 * currentSize);
  const double upper = std::max(lower, 4.0 * currentSize);
  std::vector<EstimateSample> chosen;
  for (const auto& sample : valid) {
    if (sample.size >= lower && sample.size <= upper) chosen.push_back(sample);
  }
  if (chosen.size() < static_cast<std::size_t>(minimumSamples)) {
    chosen = valid;
    const double target = std::log(currentSize);
    std::stable_sort(chosen.begin(), chosen.end(), [&](const EstimateSample& a, const EstimateSample& b) {
      return std::abs(std::log(a.size) - target) < std::abs(std::log(b.size) - target);
    });
    if (chosen.size() > 5) chosen.resize(5);
  }

  std::vector<double> ratios;
  for (const auto& sample : chosen) ratios.push_back(sample.ratio);
  const double total = currentSize * median(ratios);
  if (!std::isfinite(total) || total <= 0) return std::nullopt;
  return CLIProcessingEstimate{total, static_cast<int>(chosen.size())};
}

bool CLIProcessingETAEstimator::matchesTextSummary(const HistoricalRecord& record,
                                                   const std::string& provider, const std::string& model,
                                                   const std::optional<std::string>& reasoningEffort,
                                                   const std::optional<std::string>& serviceTier,
                                                   const std::string& processingMode) const {
  if (record.processingMode != processingMode) return false;
  if (!record.ai || record.ai->provider != provider || record.ai->model != model) return false;
  if (record.ai->processingTimeSeconds <= 0) return false;
  if (provider == "codex" || provider == "claude") {
    if (normalized(record.ai->reasoningEffort) != normalized(reasoningEffort)) return false;
  }
  if (provider == "codex" && normalized(record.ai->serviceTier) != normalized(serviceTier)) return false;
  return true;
}

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimateWhisper(const std::string& model,
                                                                                const std::string& language,
                                                                                double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : records()) {
    if (!positive(record.durationSeconds) || !record.whisper || record.whisper->model != model) continue;
    if (language != "auto" && record.whisper->language && *record.whisper->language != language) continue;
    const double time =
        record.whisper->commandProcessingTimeSeconds.value_or(record.whisper->processingTimeSeconds);
    if (!(time > 0)) continue;
    samples.push_back({*record.durationSeconds, time / *record.durationSeconds});
  }
  return estimate(samples, audioDurationSeconds);
}

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimateTextSummary(
    const std::string& provider, const std::string& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, const std::string& processingMode,
    std::int64_t transcriptLength) {
  if (transcriptLength < 1) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : records()) {
    if (!record.transcriptLength || *record.transcriptLength < 1) continue;
    if (!matchesTextSummary(record, provider, model, reasoningEffort, serviceTier, processingMode)) continue;
    const auto size = static_cast<double>(*record.transcriptLength);
    samples.push_back({size, record.ai->processingTimeSeconds / size});
  }
  return estimate(samples, static_cast<double>(transcriptLength));
}

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimateTextSummaryByAudioDuration(
    const std::string& provider, const std::string& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier, const std::string& processingMode,
    double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : records()) {
    if (!positive(record.durationSeconds)) continue;
    if (!matchesTextSummary(record, provider, model, reasoningEffort, serviceTier, processingMode)) continue;
    samples.push_back({*record.durationSeconds, record.ai->processingTimeSeconds / *record.durationSeconds});
  }
  return estimate(samples, audioDurationSeconds);
}

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimateFileNaming(
    std::int64_t contentLength) {
  if (contentLength < 1) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : records()) {
    if (!record.transcriptLength || *record.transcriptLength < 1) continue;
    if (!positive(record.fileNamingProcessingTimeSeconds)) continue;
    const double size = std::min(static_cast<double>(*record.transcriptLength), fileNamingSizeCap);
    samples.push_back({size, *record.fileNamingProcessingTimeSeconds / size});
  }
  return estimate(samples, std::min(static_cast<double>(contentLength), fileNamingSizeCap));
}

std::optional<CLIProcessingEstimate> CLIProcessingETAEstimator::estimateGeminiAudio(
    const std::string& model, double audioDurationSeconds) {
  if (!(audioDurationSeconds > 0)) return std::nullopt;
  std::vector<EstimateSample> samples;
  for (const auto& record : records()) {
    if (record.processingMode != std::optional<std::string>("gemini") || !positive(record.durationSeconds))
      continue;
    if (!record.ai || record.ai->provider != "gemini" || record.ai->model != model) continue;
    if (!(record.ai->processingTimeSeconds > 0)) continue;
    samples.push_back({*record.durationSeconds, record.ai->processingTimeSeconds / *record.durationSeconds});
  }
  return estimate(samples, audioDurationSeconds);
}

// MARK: Output

void CLIProcessingETA::printLine(const std::optional<CLIProcessingEstimate>& estimate,
                                 const std::string& label) {
  if (!estimate) return;
  RecapOutput::printLine("  " + Style::dim() + label + ":" + Style::reset() + " " + estimate->displayText());
}

void CLIProcessingETA::logStartEvent(const Json& event) {
  RecapOutput::logStderr(event);
}

std::optional<double> CLIProcessingETA::audioDurationSeconds(const fs::path& sessionURL,
                                                             const std::optional<fs::path>& audioURL) {
  if (const auto file = Config::sessionFile(sessionURL, SessionFileKind::metadata)) {
    const auto read = platform::JsonFile::readObject(*file);
    if (read.isObject()) {
      if (auto duration = SessionInfo::doubleValue(read.object, "durationSeconds")) return duration;
    }
  }
  std::optional<fs::path> audio = audioURL;
  if (!audio) audio = Config::sessionFile(sessionURL, SessionFileKind::recordingM4A);
  if (!audio) audio = Config::sessionFile(sessionURL, SessionFileKind::recordingWAV);
  if (!audio) return std::nullopt;
  return AudioTools::durationSeconds(*audio);
}

}  // namespace murmelvane::cli
