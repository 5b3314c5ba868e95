// The working lists of one parse: participants and speakers by name key, and the local name.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/speakers/CallSpeakerFrame.h"

namespace murmelvane {

class CallSpeakerParserWork {
 public:
  void addParticipant(const std::string& name);
  // A speaker is always a participant too.
  void addSpeaker(const std::string& name);
  // The first label that marks the local user names them, unless it is a bare self word ("You").
  void noteLocal(const std::string& name);
  const std::optional<std::string>& localName() const { return localName_; }
  bool isLocal(const std::string& key) const { return localKey_ && *localKey_ == key; }

  // The frame: the local user left out of both lists, the speaker only when exactly one was found.
  CallSpeakerFrame frame(CallPlatform platform, bool hasUnlistedRemoteParticipants) const;

 private:
  std::vector<std::string> participants_;
  std::unordered_set<std::string> participantKeys_;
  std::vector<std::string> speakers_;
  std::unordered_set<std::string> speakerKeys_;
  std::optional<std::string> localName_;
  std::optional<std::string> localKey_;
};

}  // namespace murmelvane
