// The recap input built from a session's transcript.md: its timed entries read back into cues,
// inferred cue ends, speaker labels, the speaker-attribution and language notes, and the grouping
// into the compact WebVTT text that the recap prompt carries and ".recap-input.vtt" keeps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/recap/RecapInputVTT.h"
#include "core/session/SessionContext.h"
#include "platform/Error.h"

namespace murmelvane {

// A transcript that cannot be read as UTF-8 text.
class RecapTranscriptError : public Error {
 public:
  static constexpr const char* domainName = "RecapTranscript";
  explicit RecapTranscriptError(std::string description) : Error(domainName, 1, std::move(description)) {}
};

// A timed entry of transcript.md: `end` equals `start` until ends are inferred; the text holds the
// entry's lines joined by line breaks, a "Name:" prefix included.
using RecapTranscriptCue = RecapInputVTT::Line;

// Pure; nothing here fails. Characters are counted as user-perceived characters.
struct RecapTranscriptInput {
  static constexpr double maxCueDurationSeconds = 12.0;
  static constexpr std::size_t maxCueCharacters = 700;
  static constexpr std::size_t maxLabelCharacters = 60;
  static constexpr std::size_t languageSearchLines = 20;

  // The WebVTT recap input, or the transcript trimmed when it has no timed entries.
  static std::string condensedTranscriptForRecap(std::string_view transcript,
                                                 const std::optional<SessionContext>& liveContext,
                                                 double maxCueDurationSeconds, std::size_t maxCueCharacters);

  // Whether the transcript holds anything to recap: a timed entry with text, or text of its own. A
  // transcript the programs wrote for a recording without speech has only its header (the title,
  // its fields and "---" rules) and holds nothing.
  static bool holdsSpeech(std::string_view transcript);

  static std::vector<RecapTranscriptCue> transcriptCues(std::string_view transcript);
  static std::vector<RecapTranscriptCue> transcriptCuesWithInferredEndTimes(std::string_view transcript,
                                                                            double maxCueDurationSeconds);
  // "m:ss" or "h:mm:ss" in seconds; nullopt for any other shape.
  static std::optional<double> parseTranscriptTimestamp(std::string_view timestamp);
  static std::optional<std::string> recapSpeakerLabel(std::string_view body);
  static std::optional<std::string> speakerAttributionNote(std::string_view transcript);
  static std::optional<std::string> refreshedSpeakerAttributionNote(
      std::string_view transcript, const std::optional<SessionContext>& liveContext);
  static std::optional<std::string> transcriptLanguageNote(std::string_view transcript);
  static std::string formatGroupedRecapCueBody(const std::vector<RecapTranscriptCue>& group);
};

}  // namespace murmelvane
