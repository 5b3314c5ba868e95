// Strict decoding of .channels/voice-diarization.json.
#include "core/transcription/VoiceDiarizationFile.h"

#include "core/transcription/ChannelFileFields.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

std::optional<VoiceDiarizationFile> VoiceDiarizationFile::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  VoiceDiarizationFile file;
  file.containsAudio = F::optionalBool(json, "containsAudio", ok);
  file.speakerCount = F::optionalInteger(json, "speakerCount", ok);
  const Json* segments = F::requiredArray(json, "segments", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *segments) {
    if (!item.is_object()) return std::nullopt;
    Segment segment;
    segment.start = F::requiredNumber(item, "start", ok);
    segment.end = F::requiredNumber(item, "end", ok);
    const auto cluster = F::optionalInteger(item, "clusterId", ok);
    if (!cluster) ok = false;
    if (!ok) return std::nullopt;
    segment.clusterId = *cluster;
    file.segments.push_back(segment);
  }
  return file;
}

}  // namespace murmelvane
