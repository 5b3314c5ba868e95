// .channels/speakers.json: the call window's participants and active speakers sampled while recording,
// with the reader's diagnostics and the meeting's link and title when the window showed them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/session/SessionFileNames.h"
#include "core/speakers/CallPlatform.h"
#include "core/speakers/CallSpeakerDiagnostics.h"
#include "platform/Json.h"

namespace murmelvane {

struct CallSpeakerFile {
  static inline const std::string relativePath =
      std::string(SessionFileNames::channelsFolder) + "/" + SessionFileNames::callSpeakers;
  static constexpr const char* sourceText = "accessibility_tree";

  struct Sample {
    double t = 0;  // recording seconds, rounded to hundredths
    std::optional<std::string> activeSpeaker;
    std::optional<std::vector<std::string>> participants;
    // Written only as true.
    std::optional<bool> hasUnlistedRemoteParticipants;
    // Always written; only the full reading requires it.
    std::optional<CallPlatform> platform;
    std::optional<std::string> localName;

    bool operator==(const Sample&) const = default;
  };

  std::optional<std::int64_t> version;
  std::optional<std::string> source;
  std::optional<bool> containsAudio;
  std::optional<CallPlatform> platform;
  std::optional<std::string> localParticipantName;
  std::optional<std::vector<std::string>> participants;
  std::vector<Sample> samples;
  std::optional<CallSpeakerDiagnostics> diagnostics;
  std::optional<std::string> meetingURL;
  std::optional<std::string> meetingTitle;
  // The window titles the tracker saw (diagnostics), for the attribution's hints.
  std::vector<std::string> detectedWindowTitles;

  bool operator==(const CallSpeakerFile&) const = default;

  // The view of the command-line tool: only `samples` (each with `t`) is required, a sample's
  // platform is not looked at, and the diagnostics are read for their window titles only.
  static std::optional<CallSpeakerFile> decode(const platform::Json& json);
  // Every rule of the format: the required keys, the four platforms, a well-formed diagnostics block.
  // nullopt when any of them fails; unknown keys are ignored.
  static std::optional<CallSpeakerFile> decodeFull(const platform::Json& json);
  // The file of a session folder read with the full rules; nullopt when missing or not decoding.
  static std::optional<CallSpeakerFile> readFull(const std::filesystem::path& sessionFolder);

  // The document as written: version 1, its source, containsAudio false, absent values left out.
  platform::Json toJson() const;
  // Pretty-printed, keys sorted, slashes escaped.
  std::string serialized() const;
  // Replaces the session's file as a whole; throws platform errors when it cannot be written.
  void write(const std::filesystem::path& sessionFolder) const;
};

}  // namespace murmelvane
