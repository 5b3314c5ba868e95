// Strict decoding of .channels/speakers.json.
#include "core/transcription/CallSpeakerFile.h"

#include "core/transcription/ChannelFileFields.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

std::optional<CallSpeakerFile> CallSpeakerFile::decode(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerFile file;
  file.containsAudio = F::optionalBool(json, "containsAudio", ok);
  file.localParticipantName = F::optionalString(json, "localParticipantName", ok);
  file.participants = F::optionalStrings(json, "participants", ok);
  const Json* samples = F::requiredArray(json, "samples", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *samples) {
    if (!item.is_object()) return std::nullopt;
    Sample sample;
    sample.t = F::requiredNumber(item, "t", ok);
    sample.activeSpeaker = F::optionalString(item, "activeSpeaker", ok);
    sample.participants = F::optionalStrings(item, "participants", ok);
    sample.hasUnlistedRemoteParticipants = F::optionalBool(item, "hasUnlistedRemoteParticipants", ok);
    if (!ok) return std::nullopt;
    file.samples.push_back(std::move(sample));
  }
  if (const auto diagnostics = json.find("diagnostics");
      diagnostics != json.end() && diagnostics->is_object()) {
    if (const auto titles = diagnostics->find("detectedWindowTitles");
        titles != diagnostics->end() && titles->is_array()) {
      for (const auto& title : *titles) {
        if (title.is_string()) file.detectedWindowTitles.push_back(title.get<std::string>());
      }
    }
  }
  return file;
}

}  // namespace murmelvane
