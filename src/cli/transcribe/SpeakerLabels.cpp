// The transcribe command's speaker labels: the shared channel-file rules with the local speaker the
// tool knows from the meeting context and recent sessions, and its transcript.md.
#include "cli/sessions/CLIAccountEmail.h"
#include "cli/transcribe/TranscribeCommand.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionMetadataFile.h"
#include "core/transcription/ChannelSpeakerLabels.h"
#include "core/transcription/TranscriptMarkdown.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;

std::optional<SessionContext> TranscribeCommand::sessionContextForAttribution(const fs::path& sessionURL) {
  const auto metadata = SessionMetadataFile::readOptional(sessionURL);
  if (!metadata) return std::nullopt;
  return SessionContextStore::contextReporting(*metadata, sessionURL);
}

std::optional<SpeakerAttribution::LocalSpeaker> TranscribeCommand::localSpeaker(
    const std::optional<SessionContext>& context) {
  std::optional<SpeakerAttribution::LocalSpeaker> fromContext;
  if (context) fromContext = context->localSpeaker();
  if (fromContext && fromContext->name) return fromContext;
  std::optional<std::string> email;
  if (context && context->accountEmail) {
    email = context->accountEmail;
  } else {
    email = CLIAccountEmail::resolved();
  }
  if (!email) return context ? fromContext : std::nullopt;
  if (auto name = CLIAccountEmail::knownName(*email)) return SpeakerAttribution::LocalSpeaker{*name, *email};
  return SpeakerAttribution::LocalSpeaker::inferringName(*email);
}

std::optional<SpeakerAttributionContext> TranscribeCommand::speakerAttributionContext(
    const fs::path& sessionURL, const std::function<void(const std::string&)>& warn) {
  auto files = ChannelSpeakerLabels::readChannelFiles(sessionURL);
  if (warn) {
    for (const auto& problem : files.problems) warn(problem);
  }
  if (!files.activity) return std::nullopt;

  ChannelSpeakerLabels::Inputs inputs;
  inputs.bins = std::move(files.activity->bins);
  inputs.context = sessionContextForAttribution(sessionURL);
  inputs.localSpeaker = localSpeaker(inputs.context);
  inputs.speakers = std::move(files.speakers);
  inputs.voices = std::move(files.voices);
  return ChannelSpeakerLabels::make(inputs);
}

std::string TranscribeCommand::transcriptMarkdown(
    const CLIWhisperTranscriptionResult& result, const std::string& sessionName,
    const CLIWhisperModels::PreparedModel& model,
    const std::optional<SpeakerAttributionContext>& speakerAttribution, platform::TimePoint generated) {
  return TranscriptMarkdown::toolDocument(result, sessionName,
                                          {model.id, model.displayName, CLIWhisperModels::engineName},
                                          speakerAttribution, generated);
}

}  // namespace murmelvane::cli
