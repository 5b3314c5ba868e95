// Rendering a recap prompt from a template: its placeholders, the wrapped transcript for templates
// without an input placeholder, the meeting-context section, and the glossary and transcript-notes
// blocks placed before the final trigger. Both programs build their recap prompts with these rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelvane {

// Pure; callable from any thread.
struct RecapPrompt {
  static constexpr std::string_view inputPlaceholder = "{{ input }}";
  static constexpr std::string_view outputLanguagePlaceholder = "{{ outputLanguage }}";
  static constexpr std::string_view calendarPlaceholderTrimming =
      "{{ PrintCalendarEventInfo(calendarEventInfo) -}}";
  static constexpr std::string_view calendarPlaceholder = "{{ PrintCalendarEventInfo(calendarEventInfo) }}";
  // A line that begins with "<final_trigger>": the glossary and the notes go in front of the first.
  static constexpr std::string_view finalTriggerMarker = "\n<final_trigger>";

  static constexpr std::string_view audioInput = "The meeting audio is attached as a file in this request.";
  static constexpr std::string_view transcriptOutputLanguage = "the same language as the transcript";
  static constexpr std::string_view audioOutputLanguage = "the same language as the audio";

  // The fixed notes on automatic transcripts: a line break, then six lines, no final line break.
  static const std::string& transcriptNotes();

  // "<transcript>", a line break, the transcript, a line break, "</transcript>".
  static std::string wrappedTranscript(std::string_view transcript);

  // Fills the placeholders (output language, input, both calendar forms, in that order). When the
  // template has no input placeholder and a wrapped input is given, the wrapped input and a blank
  // line go in front. When the template has no calendar placeholder and the section is not empty,
  // a blank line and the section are appended. The placeholder tests look at the template as given.
  static std::string render(std::string_view templateText, std::string_view input,
                            std::string_view outputLanguage, std::string_view calendarSection,
                            const std::optional<std::string>& wrappedInput);

  // The prompt with the block placed before the first final-trigger marker, followed by one line
  // break; appended at the end when there is no marker.
  static std::string insertBeforeFinalTrigger(std::string_view prompt, std::string_view block);

  // The glossary section of the terms (when there are any), then the transcript notes (when asked),
  // each placed by insertBeforeFinalTrigger.
  static std::string withGlossaryAndNotes(std::string_view prompt,
                                          const std::vector<std::string>& glossaryTerms,
                                          bool addTranscriptNotes);
};

}  // namespace murmelvane
