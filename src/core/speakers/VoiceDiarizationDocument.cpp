// Building, encoding, strict decoding and atomic storage of the voice diarization document.
#include "core/speakers/VoiceDiarizationDocument.h"

#include <cmath>
#include <set>

#include "core/transcription/ChannelFileFields.h"
#include "core/transcription/VoiceDiarizationFile.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/PrivateFiles.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

namespace {
double roundedToHundredths(double value) {
  return std::round(value * 100.0) / 100.0;
}

std::optional<std::string> requiredString(const Json& json, const char* key, bool& ok) {
  auto value = F::optionalString(json, key, ok);
  if (!value) ok = false;
  return value;
}
}  // namespace

VoiceDiarizationDocument VoiceDiarizationDocument::fromEngine(
    const std::vector<EngineSegment>& engineSegments, std::int64_t engineSpeakerCount,
    std::size_t sampleCount, double maskedLocalSeconds, double processingSeconds, std::string modelRepo,
    std::chrono::system_clock::time_point generatedAt) {
  VoiceDiarizationDocument document;
  document.generatedAtISO = platform::Dates::iso8601(generatedAt);
  document.modelRepo = std::move(modelRepo);
  std::set<std::int64_t> clusters;
  for (const auto& segment : engineSegments) {
    if (segment.speakers.size() != 1) continue;
    if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) continue;
    if (!(segment.start < segment.end)) continue;
    VoiceDiarizationSegment stored;
    stored.start = std::max(0.0, static_cast<double>(segment.start));
    stored.end = static_cast<double>(segment.end);
    stored.clusterId = segment.speakers.front();
    clusters.insert(stored.clusterId);
    document.segments.push_back(stored);
  }
  document.speakerCount = std::max(engineSpeakerCount, static_cast<std::int64_t>(clusters.size()));
  document.audioDurationSeconds = roundedToHundredths(static_cast<double>(sampleCount) / 16000.0);
  document.maskedLocalSeconds = roundedToHundredths(maskedLocalSeconds);
  document.processingSeconds = roundedToHundredths(processingSeconds);
  return document;
}

Json VoiceDiarizationDocument::json() const {
  Json segmentsJson = Json::array();
  for (const auto& s : segments)
    segmentsJson.push_back({{"start", s.start}, {"end", s.end}, {"clusterId", s.clusterId}});
  return {{"version", version},
          {"containsAudio", containsAudio},
          {"generatedAtISO", generatedAtISO},
          {"modelRepo", modelRepo},
          {"speakerCount", speakerCount},
          {"audioDurationSeconds", audioDurationSeconds},
          {"maskedLocalSeconds", maskedLocalSeconds},
          {"processingSeconds", processingSeconds},
          {"segments", segmentsJson}};
}

std::optional<VoiceDiarizationDocument> VoiceDiarizationDocument::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  VoiceDiarizationDocument document;
  const auto version = F::optionalInteger(json, "version", ok);
  const auto containsAudio = F::optionalBool(json, "containsAudio", ok);
  const auto generatedAt = requiredString(json, "generatedAtISO", ok);
  const auto modelRepo = requiredString(json, "modelRepo", ok);
  const auto speakerCount = F::optionalInteger(json, "speakerCount", ok);
  document.audioDurationSeconds = F::requiredNumber(json, "audioDurationSeconds", ok);
  document.maskedLocalSeconds = F::requiredNumber(json, "maskedLocalSeconds", ok);
  document.processingSeconds = F::requiredNumber(json, "processingSeconds", ok);
  const Json* segments = F::requiredArray(json, "segments", ok);
  if (!ok || !version || !containsAudio || !speakerCount) return std::nullopt;
  document.version = *version;
  document.containsAudio = *containsAudio;
  document.generatedAtISO = *generatedAt;
  document.modelRepo = *modelRepo;
  document.speakerCount = *speakerCount;
  for (const auto& item : *segments) {
    if (!item.is_object()) return std::nullopt;
    VoiceDiarizationSegment segment;
    segment.start = F::requiredNumber(item, "start", ok);
    segment.end = F::requiredNumber(item, "end", ok);
    const auto cluster = F::optionalInteger(item, "clusterId", ok);
    if (!ok || !cluster) return std::nullopt;
    segment.clusterId = *cluster;
    document.segments.push_back(segment);
  }
  return document;
}

std::filesystem::path VoiceDiarizationDocument::path(const std::filesystem::path& sessionFolder) {
  return sessionFolder / VoiceDiarizationFile::relativePath;
}

std::optional<VoiceDiarizationDocument> VoiceDiarizationDocument::load(
    const std::filesystem::path& sessionFolder) {
  return F::read<VoiceDiarizationDocument>(path(sessionFolder)).record;
}

std::optional<std::filesystem::path> VoiceDiarizationDocument::save(
    const std::filesystem::path& sessionFolder) const {
  const auto target = path(sessionFolder);
  try {
    platform::PrivateFiles::createFolderInsideOrThrow(target.parent_path());
    platform::AtomicFile::write(target, platform::JsonFile::pretty(json()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return target;
}

}  // namespace murmelvane
