// .channels/voice-diarization.json: the remote channel's voice clusters over time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "platform/Json.h"

namespace murmelvane {

struct VoiceDiarizationFile {
  static inline const std::string relativePath =
      std::string(SessionFileNames::channelsFolder) + "/" + SessionFileNames::voiceDiarization;

  struct Segment {
    double start = 0;
    double end = 0;
    std::int64_t clusterId = 0;
  };

  std::optional<bool> containsAudio;
  std::optional<std::int64_t> speakerCount;
  std::vector<Segment> segments;

  // nullopt when a required key is missing or a listed key has the wrong type.
  static std::optional<VoiceDiarizationFile> decode(const platform::Json& json);
};

}  // namespace murmelvane
