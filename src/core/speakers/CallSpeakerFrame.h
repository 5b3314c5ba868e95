// What a parser read from one snapshot of a call window: who was listed, who spoke, the local name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/speakers/CallPlatform.h"

namespace murmelvane {

struct CallSpeakerFrame {
  CallPlatform platform = CallPlatform::zoom;
  // The one remote participant found speaking; none when nobody or more than one was.
  std::optional<std::string> activeSpeaker;
  // Remote participants in order of first appearance, one per name key, never the local user.
  std::vector<std::string> participants;
  std::optional<std::string> localName;
  // The window shows a participant count or a phone participant the names may not cover.
  bool hasUnlistedRemoteParticipants = false;

  bool operator==(const CallSpeakerFrame&) const = default;

  // This frame joined with one read from another window of the same call: the other window decides
  // the speaker (also when it shows none), its names follow ours.
  CallSpeakerFrame merged(const CallSpeakerFrame& other) const;
};

}  // namespace murmelvane
