// Reading and writing .channels/speakers.json.
#include "core/transcription/CallSpeakerFile.h"

#include "core/transcription/ChannelFileFields.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

namespace murmelvane {
using platform::Json;
using F = ChannelFileFields;

namespace {

std::optional<CallPlatform> platformField(const Json& object, const char* key, bool& ok) {
  const auto text = F::optionalString(object, key, ok);
  if (!text) return std::nullopt;
  const auto platform = CallPlatforms::fromText(*text);
  if (!platform) ok = false;
  return platform;
}

// One sample; the full reading also requires its platform and participants and reads its local name.
std::optional<CallSpeakerFile::Sample> sampleOf(const Json& item, bool full) {
  if (!item.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerFile::Sample sample;
  sample.t = F::requiredNumber(item, "t", ok);
  sample.activeSpeaker = F::optionalString(item, "activeSpeaker", ok);
  sample.hasUnlistedRemoteParticipants = F::optionalBool(item, "hasUnlistedRemoteParticipants", ok);
  if (full) {
    sample.platform = platformField(item, "platform", ok);
    ok = ok && sample.platform.has_value();
    sample.participants = F::requiredStrings(item, "participants", ok);
    sample.localName = F::optionalString(item, "localName", ok);
  } else {
    sample.participants = F::optionalStrings(item, "participants", ok);
  }
  if (!ok) return std::nullopt;
  return sample;
}

std::vector<std::string> titlesOf(const Json& json) {
  std::vector<std::string> titles;
  const auto diagnostics = json.find("diagnostics");
  if (diagnostics == json.end() || !diagnostics->is_object()) return titles;
  const auto list = diagnostics->find("detectedWindowTitles");
  if (list == diagnostics->end() || !list->is_array()) return titles;
  for (const auto& title : *list) {
    if (title.is_string()) titles.push_back(title.get<std::string>());
  }
  return titles;
}

}  // namespace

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
    auto sample = sampleOf(item, false);
    if (!sample) return std::nullopt;
    file.samples.push_back(std::move(*sample));
  }
  file.detectedWindowTitles = titlesOf(json);
  return file;
}

std::optional<CallSpeakerFile> CallSpeakerFile::decodeFull(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  bool ok = true;
  CallSpeakerFile file;
  file.version = F::requiredInteger(json, "version", ok);
  file.source = F::requiredString(json, "source", ok);
  file.containsAudio = F::requiredBool(json, "containsAudio", ok);
  file.platform = platformField(json, "platform", ok);
  file.localParticipantName = F::optionalString(json, "localParticipantName", ok);
  file.participants = F::requiredStrings(json, "participants", ok);
  file.meetingURL = F::optionalString(json, "meetingURL", ok);
  file.meetingTitle = F::optionalString(json, "meetingTitle", ok);
  const Json* samples = F::requiredArray(json, "samples", ok);
  if (!ok) return std::nullopt;
  for (const auto& item : *samples) {
    auto sample = sampleOf(item, true);
    if (!sample) return std::nullopt;
    file.samples.push_back(std::move(*sample));
  }
  if (const auto diagnostics = json.find("diagnostics");
      diagnostics != json.end() && !diagnostics->is_null()) {
    file.diagnostics = CallSpeakerDiagnostics::fromJson(*diagnostics);
    if (!file.diagnostics) return std::nullopt;
    file.detectedWindowTitles = file.diagnostics->detectedWindowTitles;
  }
  return file;
}

std::optional<CallSpeakerFile> CallSpeakerFile::readFull(const std::filesystem::path& sessionFolder) {
  const auto read = platform::JsonFile::readObject(sessionFolder / relativePath);
  if (!read.isObject()) return std::nullopt;
  return decodeFull(read.object);
}

Json CallSpeakerFile::toJson() const {
  Json json = {{"version", version.value_or(1)},
               {"source", source.value_or(sourceText)},
               {"containsAudio", false},
               {"participants", participants.value_or(std::vector<std::string>{})}};
  if (platform) json["platform"] = CallPlatforms::text(*platform);
  if (localParticipantName) json["localParticipantName"] = *localParticipantName;
  if (meetingURL) json["meetingURL"] = *meetingURL;
  if (meetingTitle) json["meetingTitle"] = *meetingTitle;
  Json list = Json::array();
  for (const auto& sample : samples) {
    Json item = {{"t", sample.t},
                 {"platform", CallPlatforms::text(sample.platform.value_or(CallPlatform::zoom))},
                 {"participants", sample.participants.value_or(std::vector<std::string>{})}};
    if (sample.activeSpeaker) item["activeSpeaker"] = *sample.activeSpeaker;
    if (sample.localName) item["localName"] = *sample.localName;
    if (sample.hasUnlistedRemoteParticipants == true) item["hasUnlistedRemoteParticipants"] = true;
    list.push_back(std::move(item));
  }
  json["samples"] = std::move(list);
  if (diagnostics) json["diagnostics"] = diagnostics->toJson();
  return json;
}

std::string CallSpeakerFile::serialized() const {
  return F::prettyWithEscapedSlashes(toJson()) + "\n";
}

void CallSpeakerFile::write(const std::filesystem::path& sessionFolder) const {
  const auto path = sessionFolder / relativePath;
  platform::PrivateFiles::createFolderInsideOrThrow(path.parent_path());
  platform::AtomicFile::write(path, serialized());
}

}  // namespace murmelvane
