// .channels/speaker-attribution.json: what speaker attribution had and what came of it, written on
// every attribution run for diagnostics (the diagnostics export reads its keys by name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "core/speakers/ChannelDiarizerCalibration.h"
#include "platform/Json.h"

namespace murmelvane {

struct CallSpeakerAttributionReport {
  static inline const std::string relativePath =
      std::string(SessionFileNames::channelsFolder) + "/" + SessionFileNames::speakerAttribution;

  std::int64_t version = 1;
  std::string generatedAtISO;
  std::optional<std::string> platform;
  bool hasActivityFile = false;
  bool hasSpeakersFile = false;
  std::optional<std::string> speakersDiagnosticsStatus;
  bool usedOneOnOneShortcut = false;
  std::optional<std::string> localSpeakerName;
  std::vector<std::string> calendarRemoteParticipants;
  std::vector<std::string> discoveredCallParticipants;
  std::int64_t totalSegments = 0;
  std::int64_t localSegments = 0;
  std::int64_t overlapSegments = 0;
  std::int64_t remoteSegmentsTotal = 0;
  std::int64_t remoteSegmentsNamed = 0;
  std::int64_t remoteSegmentsFallbackGeneric = 0;
  std::int64_t unlabeledSegments = 0;
  std::map<std::string, std::int64_t> namedSpeakerSegmentCounts;
  std::optional<ChannelDiarizerCalibration> diarizationCalibration;
  std::optional<std::int64_t> wordSplitSegments;
  std::optional<std::int64_t> voiceDiarizerSpeakerCount;
  std::optional<double> voiceDiarizerProcessingSeconds;
  std::optional<std::string> voiceDiarizerStatus;
  bool operator==(const CallSpeakerAttributionReport&) const = default;

  // Counts the labelled parts of each transcript segment (a segment left whole is one part):
  // totals, kinds of label, named labels, and the segments split into two parts or more.
  void countSegments(const std::vector<std::vector<std::optional<std::string>>>& partLabelsPerSegment);

  // "used", "model_not_downloaded", "disabled", "skipped_one_on_one" or "skipped", in that order.
  static std::string voiceDiarizerStatusFor(bool usableDocument, bool modelDownloaded, bool enabled,
                                            bool oneOnOneAttributor);

  platform::Json json() const;
  // Every required key must be present with its type; the others may be absent.
  static std::optional<CallSpeakerAttributionReport> decode(const platform::Json& json);
  // Writes atomically into <session>/.channels (made inside the session folder there is, never the
  // session folder itself); false on any failure, the old file untouched.
  bool save(const std::filesystem::path& sessionFolder) const;
};

}  // namespace murmelvane
