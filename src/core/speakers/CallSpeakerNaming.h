// What voice-cluster attribution asks of the call window's evidence: who the window showed speaking
// in a stretch, whether the call was one-on-one, and which remote participants it listed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murmelvane {

class CallSpeakerNaming {
 public:
  virtual ~CallSpeakerNaming() = default;
  // The participant shown speaking from `start` to `end` (seconds), or nullopt.
  virtual std::optional<std::string> namedSpeaker(double start, double end) const = 0;
  virtual bool isOneOnOne() const = 0;
  virtual const std::vector<std::string>& resolvedRemoteParticipants() const = 0;
  virtual bool sawUnlistedRemoteParticipants() const = 0;
};

}  // namespace murmelvane
