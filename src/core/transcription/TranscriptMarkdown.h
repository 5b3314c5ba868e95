// transcript.md as both programs write it: the header block, the speaker notes, and one timestamped,
// optionally labelled entry per piece of text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/transcription/SpeakerAttributionContext.h"
#include "core/transcription/WhisperTranscriptionResult.h"
#include "platform/Dates.h"

namespace murmelvane {

struct TranscriptMarkdown {
  struct Entry {
    double start = 0;
    std::optional<std::string> label;
    std::string text;
  };

  // "MM:SS" under an hour, "H:MM:SS" from then on; whole seconds (cut), negatives and non-numbers as 0.
  static std::string timestamp(double seconds);
  // "unknown" for none; else "code (count)" by count, highest first, equal counts by code, joined ", ".
  static std::string detectedLanguagesSummary(const std::map<std::string, int>& languages);
  // "[timestamp] label: text\n\n" per entry, the text trimmed of white space and line breaks; an entry
  // with nothing left writes nothing.
  static std::string entries(const std::vector<Entry>& entries);

  // The command-line tool's transcript.md: generation time in ISO 8601 UTC, the model's name, engine
  // and id, the languages; with an attribution context its header (unchanged) and a label per segment.
  struct ToolModel {
    std::string id;
    std::string displayName;
    std::string engineName;
  };
  static std::string toolDocument(const WhisperTranscriptionResult& result, const std::string& sessionName,
                                  const ToolModel& model,
                                  const std::optional<SpeakerAttributionContext>& speakerAttribution,
                                  platform::TimePoint generated);

  // The application's transcript.md: generation time "yyyy-MM-dd HH:mm:ss" in `timeZone` (empty: the
  // current one), the model's name, the languages; with an attribution context its header (trimmed,
  // when not blank) and the context's labelled pieces of each segment.
  static std::string applicationDocument(const WhisperTranscriptionResult& result, const std::string& title,
                                         const std::string& modelName,
                                         const std::optional<SpeakerAttributionContext>& attribution,
                                         platform::TimePoint generated, const std::string& timeZone = "");

  // The recap's cue text (.recap-input.vtt): the attributed pieces as cues, grouped per speaker within
  // `maxCueCharacters` and `maxCueSeconds`, with the speaker notes and the spoken-language line as notes.
  static std::string recapInputCues(const WhisperTranscriptionResult& result, int maxCueCharacters,
                                    const std::optional<SpeakerAttributionContext>& attribution,
                                    double maxCueSeconds);
  // "**Detected spoken language:** en", or with two or more languages counted
  // "**Detected spoken language(s):** en primary [en (10), es (2)]"; none for an unknown language.
  static std::optional<std::string> spokenLanguageLine(const WhisperTranscriptionResult& result);
};

}  // namespace murmelvane
