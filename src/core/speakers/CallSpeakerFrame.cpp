// Joining the frames of two windows of one call.
#include "core/speakers/CallSpeakerFrame.h"

#include <unordered_set>

#include "core/speakers/CallSpeakerParser.h"

namespace murmelvane {

CallSpeakerFrame CallSpeakerFrame::merged(const CallSpeakerFrame& other) const {
  CallSpeakerFrame result = *this;
  std::unordered_set<std::string> keys;
  for (const auto& name : participants) keys.insert(CallSpeakerParser::nameKey(name));
  const auto add = [&](const std::string& name) {
    if (keys.insert(CallSpeakerParser::nameKey(name)).second) result.participants.push_back(name);
  };
  for (const auto& name : other.participants) add(name);
  if (other.activeSpeaker) add(*other.activeSpeaker);
  result.activeSpeaker = other.activeSpeaker;
  if (!result.localName) result.localName = other.localName;
  result.hasUnlistedRemoteParticipants = hasUnlistedRemoteParticipants || other.hasUnlistedRemoteParticipants;
  return result;
}

}  // namespace murmelvane
