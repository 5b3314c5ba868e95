// The transcribe command's own steps around the shared transcription rules: the speaker labels of a
// session (with the local speaker the tool knows) and its transcript.md.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli/transcribe/CLIWhisperModels.h"
#include "cli/transcribe/CLIWhisperTranscriptionResult.h"
#include "core/recap/SpeakerAttribution.h"
#include "core/session/SessionContext.h"
#include "core/transcription/SpeakerAttributionContext.h"
#include "platform/Dates.h"

namespace murmelvane::cli {

struct TranscribeCommand {
  // Reads the session's channel files and meeting context; nullopt without a usable activity file.
  // A channel file that exists but is damaged is skipped and named to `warn` ("<file>: <reason>").
  static std::optional<SpeakerAttributionContext> speakerAttributionContext(
      const std::filesystem::path& sessionURL, const std::function<void(const std::string&)>& warn = {});
  static std::optional<SessionContext> sessionContextForAttribution(const std::filesystem::path& sessionURL);
  // The context's local speaker with a name; else one named from the account e-mail (the context's, or
  // the one recent sessions show) by the people directory or the address itself.
  static std::optional<SpeakerAttribution::LocalSpeaker> localSpeaker(
      const std::optional<SessionContext>& context);

  static std::string transcriptMarkdown(const CLIWhisperTranscriptionResult& result,
                                        const std::string& sessionName,
                                        const CLIWhisperModels::PreparedModel& model,
                                        const std::optional<SpeakerAttributionContext>& speakerAttribution,
                                        platform::TimePoint generated);
};

}  // namespace murmelvane::cli
