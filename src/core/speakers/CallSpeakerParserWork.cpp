// The working lists of one parse.
#include "core/speakers/CallSpeakerParserWork.h"

#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane {

void CallSpeakerParserWork::addParticipant(const std::string& name) {
  if (participantKeys_.insert(CallSpeakerParser::nameKey(name)).second) participants_.push_back(name);
}

void CallSpeakerParserWork::addSpeaker(const std::string& name) {
  addParticipant(name);
  if (speakerKeys_.insert(CallSpeakerParser::nameKey(name)).second) speakers_.push_back(name);
}

void CallSpeakerParserWork::noteLocal(const std::string& name) {
  if (localName_ || CallSpeakerParser::isSelfLabelWord(name)) return;
  localName_ = name;
  localKey_ = CallSpeakerParser::nameKey(name);
}

CallSpeakerFrame CallSpeakerParserWork::frame(CallPlatform platform,
                                              bool hasUnlistedRemoteParticipants) const {
  CallSpeakerFrame frame;
  frame.platform = platform;
  std::vector<std::string> speakers;
  for (const auto& name : participants_) {
    if (!isLocal(CallSpeakerParser::nameKey(name))) frame.participants.push_back(name);
  }
  for (const auto& name : speakers_) {
    if (!isLocal(CallSpeakerParser::nameKey(name))) speakers.push_back(name);
  }
  if (speakers.size() == 1) frame.activeSpeaker = speakers.front();
  frame.localName = localName_;
  frame.hasUnlistedRemoteParticipants = hasUnlistedRemoteParticipants;
  return frame;
}

}  // namespace murmelvane
