// .channels/speakers.json: the call window's participants and active speakers sampled while recording.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace murmelvane {

struct CallSpeakerFile {
  static constexpr const char* relativePath = ".channels/speakers.json";

  struct Sample {
    double t = 0;
    std::optional<std::string> activeSpeaker;
    std::optional<std::vector<std::string>> participants;
    std::optional<bool> hasUnlistedRemoteParticipants;
  };

  std::optional<bool> containsAudio;
  std::optional<std::string> localParticipantName;
  std::optional<std::vector<std::string>> participants;
  std::vector<Sample> samples;
  // The window titles the tracker saw (its diagnostics); read leniently, as only hints use them.
  std::vector<std::string> detectedWindowTitles;

  // nullopt when a required key is missing or a listed key has the wrong type.
  static std::optional<CallSpeakerFile> decode(const platform::Json& json);
};

}  // namespace murmelvane
