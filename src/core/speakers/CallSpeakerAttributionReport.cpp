// Counting, encoding, decoding and saving the speaker-attribution report.
#include "core/speakers/CallSpeakerAttributionReport.h"

#include "core/transcription/ChannelFileFields.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

void CallSpeakerAttributionReport::countSegments(
    const std::vector<std::vector<std::optional<std::string>>>& segments) {
  std::int64_t split = wordSplitSegments.value_or(0);
  for (const auto& parts : segments) {
    if (parts.size() >= 2) ++split;
    for (const auto& label : parts) {
      ++totalSegments;
      if (!label) {
        ++unlabeledSegments;
      } else if (*label == "Local" || (localSpeakerName && *label == *localSpeakerName)) {
        ++localSegments;
      } else if (*label == "Overlap") {
        ++overlapSegments;
      } else if (*label == "Remote") {
        ++remoteSegmentsFallbackGeneric;
        ++remoteSegmentsTotal;
      } else {
        ++remoteSegmentsNamed;
        ++remoteSegmentsTotal;
        ++namedSpeakerSegmentCounts[*label];
      }
    }
  }
  wordSplitSegments = split;
}

std::string CallSpeakerAttributionReport::voiceDiarizerStatusFor(bool usableDocument, bool modelDownloaded,
                                                                 bool enabled, bool oneOnOneAttributor) {
  if (usableDocument) return "used";
  if (!modelDownloaded) return "model_not_downloaded";
  if (!enabled) return "disabled";
  if (oneOnOneAttributor) return "skipped_one_on_one";
  return "skipped";
}

Json CallSpeakerAttributionReport::json() const {
  Json j = {{"version", version},
            {"generatedAtISO", generatedAtISO},
            {"hasActivityFile", hasActivityFile},
            {"hasSpeakersFile", hasSpeakersFile},
            {"usedOneOnOneShortcut", usedOneOnOneShortcut},
            {"calendarRemoteParticipants", calendarRemoteParticipants},
            {"discoveredCallParticipants", discoveredCallParticipants},
            {"totalSegments", totalSegments},
            {"localSegments", localSegments},
            {"overlapSegments", overlapSegments},
            {"remoteSegmentsTotal", remoteSegmentsTotal},
            {"remoteSegmentsNamed", remoteSegmentsNamed},
            {"remoteSegmentsFallbackGeneric", remoteSegmentsFallbackGeneric},
            {"unlabeledSegments", unlabeledSegments},
            {"namedSpeakerSegmentCounts", Json::object()}};
  for (const auto& [label, count] : namedSpeakerSegmentCounts) j["namedSpeakerSegmentCounts"][label] = count;
  if (platform) j["platform"] = *platform;
  if (speakersDiagnosticsStatus) j["speakersDiagnosticsStatus"] = *speakersDiagnosticsStatus;
  if (localSpeakerName) j["localSpeakerName"] = *localSpeakerName;
  if (diarizationCalibration) j["diarizationCalibration"] = diarizationCalibration->json();
  if (wordSplitSegments) j["wordSplitSegments"] = *wordSplitSegments;
  if (voiceDiarizerSpeakerCount) j["voiceDiarizerSpeakerCount"] = *voiceDiarizerSpeakerCount;
  if (voiceDiarizerProcessingSeconds) j["voiceDiarizerProcessingSeconds"] = *voiceDiarizerProcessingSeconds;
  if (voiceDiarizerStatus) j["voiceDiarizerStatus"] = *voiceDiarizerStatus;
  return j;
}

std::optional<CallSpeakerAttributionReport> CallSpeakerAttributionReport::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerAttributionReport r;
  auto integer = [&](const char* key) {
    const auto value = F::optionalInteger(json, key, ok);
    if (!value) ok = false;
    return value.value_or(0);
  };
  auto boolean = [&](const char* key) {
    const auto value = F::optionalBool(json, key, ok);
    if (!value) ok = false;
    return value.value_or(false);
  };
  auto strings = [&](const char* key) {
    auto value = F::optionalStrings(json, key, ok);
    if (!value) ok = false;
    return value.value_or(std::vector<std::string>{});
  };
  r.version = integer("version");
  const auto generated = F::optionalString(json, "generatedAtISO", ok);
  if (!generated) ok = false;
  r.generatedAtISO = generated.value_or("");
  r.platform = F::optionalString(json, "platform", ok);
  r.hasActivityFile = boolean("hasActivityFile");
  r.hasSpeakersFile = boolean("hasSpeakersFile");
  r.speakersDiagnosticsStatus = F::optionalString(json, "speakersDiagnosticsStatus", ok);
  r.usedOneOnOneShortcut = boolean("usedOneOnOneShortcut");
  r.localSpeakerName = F::optionalString(json, "localSpeakerName", ok);
  r.calendarRemoteParticipants = strings("calendarRemoteParticipants");
  r.discoveredCallParticipants = strings("discoveredCallParticipants");
  r.totalSegments = integer("totalSegments");
  r.localSegments = integer("localSegments");
  r.overlapSegments = integer("overlapSegments");
  r.remoteSegmentsTotal = integer("remoteSegmentsTotal");
  r.remoteSegmentsNamed = integer("remoteSegmentsNamed");
  r.remoteSegmentsFallbackGeneric = integer("remoteSegmentsFallbackGeneric");
  r.unlabeledSegments = integer("unlabeledSegments");
  const auto counts = json.find("namedSpeakerSegmentCounts");
  if (counts == json.end() || !counts->is_object()) return std::nullopt;
  for (const auto& [label, value] : counts->items()) {
    if (!value.is_number_integer()) return std::nullopt;
    r.namedSpeakerSegmentCounts[label] = value.get<std::int64_t>();
  }
  if (const auto c = json.find("diarizationCalibration"); c != json.end() && !c->is_null()) {
    r.diarizationCalibration = ChannelDiarizerCalibration::decode(*c);
    if (!r.diarizationCalibration) return std::nullopt;
  }
  r.wordSplitSegments = F::optionalInteger(json, "wordSplitSegments", ok);
  r.voiceDiarizerSpeakerCount = F::optionalInteger(json, "voiceDiarizerSpeakerCount", ok);
  r.voiceDiarizerProcessingSeconds = F::optionalNumber(json, "voiceDiarizerProcessingSeconds", ok);
  r.voiceDiarizerStatus = F::optionalString(json, "voiceDiarizerStatus", ok);
  if (!ok) return std::nullopt;
  return r;
}

bool CallSpeakerAttributionReport::save(const std::filesystem::path& sessionFolder) const {
  try {
    const auto target = sessionFolder / relativePath;
    const auto text = platform::JsonFile::pretty(json());
    platform::PrivateFiles::createFolderInsideOrThrow(target.parent_path());
    platform::AtomicFile::write(target, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace murmelvane
