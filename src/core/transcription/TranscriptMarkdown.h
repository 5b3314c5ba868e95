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
};

}  // namespace murmelvane
