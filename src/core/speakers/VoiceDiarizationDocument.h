// .channels/voice-diarization.json as the voice diarization service writes it: the remote channel's
// voice clusters over time, with what produced them. Never holds audio.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane {

struct VoiceDiarizationSegment {
  double start = 0;  // seconds from the start of the recording, never negative
  double end = 0;
  std::int64_t clusterId = 0;
  bool operator==(const VoiceDiarizationSegment&) const = default;
};

struct VoiceDiarizationDocument {
  std::int64_t version = 1;
  bool containsAudio = false;
  std::string generatedAtISO;
  std::string modelRepo;
  std::int64_t speakerCount = 0;
  double audioDurationSeconds = 0;
  double maskedLocalSeconds = 0;
  double processingSeconds = 0;
  std::vector<VoiceDiarizationSegment> segments;
  bool operator==(const VoiceDiarizationDocument&) const = default;

  // One stretch as the engine reports it.
  struct EngineSegment {
    std::vector<std::int64_t> speakers;
    float start = 0;
    float end = 0;
  };
  // The document of one run: segments of exactly one voice with finite times and start < end, in the
  // engine's order, starts raised to 0; speakerCount the larger of the engine's count and the
  // distinct clusters; times rounded to two decimals.
  static VoiceDiarizationDocument fromEngine(const std::vector<EngineSegment>& engineSegments,
                                             std::int64_t engineSpeakerCount, std::size_t sampleCount,
                                             double maskedLocalSeconds, double processingSeconds,
                                             std::string modelRepo,
                                             std::chrono::system_clock::time_point generatedAt);

  // containsAudio false and at least one segment.
  bool isUsable() const { return !containsAudio && !segments.empty(); }

  platform::Json json() const;
  // All nine keys and every segment's three keys required; nullopt otherwise.
  static std::optional<VoiceDiarizationDocument> decode(const platform::Json& json);

  // The session's stored document; nullopt when missing, unreadable or not decodable.
  static std::optional<VoiceDiarizationDocument> load(const std::filesystem::path& sessionFolder);
  // Writes atomically into <session>/.channels (made inside the session folder there is, never the
  // session folder itself); the file's path, or nullopt on any failure.
  std::optional<std::filesystem::path> save(const std::filesystem::path& sessionFolder) const;

  static std::filesystem::path path(const std::filesystem::path& sessionFolder);
};

}  // namespace murmelvane
