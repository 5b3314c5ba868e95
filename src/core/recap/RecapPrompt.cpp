// Recap prompt rendering: placeholders, the wrapped transcript, the meeting-context section and the
// blocks placed before the final trigger.
#include "core/recap/RecapPrompt.h"

#include "core/transcription/Glossary.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

const std::string& RecapPrompt::transcriptNotes() {
  static const std::string notes =
      "\n<transcript_notes>\n"
      "This input is an automatic local Whisper transcript.\n"
      "- Reconcile obvious phonetic speech-to-text slips against `<glossary>` and participant names when "
      "clearly supported by context, without inventing facts or attributing statements to uncertain "
      "speakers.\n"
      "- Ignore residual ASR silence/repetition artifacts if any remain.\n"
      "- When the transcript NOTE header lists detected spoken language(s), follow the primary meeting "
      "language "
      "even if occasional English technical terms appear.\n"
      "</transcript_notes>";
  return notes;
}

std::string RecapPrompt::wrappedTranscript(std::string_view transcript) {
  return "<transcript>\n" + std::string(transcript) + "\n</transcript>";
}

std::string RecapPrompt::render(std::string_view templateText, std::string_view input,
                                std::string_view outputLanguage, std::string_view calendarSection,
                                const std::optional<std::string>& wrappedInput) {
  const bool hasInput = Text::contains(templateText, inputPlaceholder);
  const bool hasCalendar = Text::contains(templateText, calendarPlaceholderTrimming) ||
                           Text::contains(templateText, calendarPlaceholder);

  std::string prompt = Text::replaceAll(templateText, outputLanguagePlaceholder, outputLanguage);
  prompt = Text::replaceAll(prompt, inputPlaceholder, input);
  prompt = Text::replaceAll(prompt, calendarPlaceholderTrimming, calendarSection);
  prompt = Text::replaceAll(prompt, calendarPlaceholder, calendarSection);

  if (wrappedInput && !hasInput) prompt = *wrappedInput + "\n\n" + prompt;
  if (!hasCalendar && !calendarSection.empty()) prompt += "\n\n" + std::string(calendarSection);
  return prompt;
}

std::string RecapPrompt::insertBeforeFinalTrigger(std::string_view prompt, std::string_view block) {
  const std::size_t marker = prompt.find(finalTriggerMarker);
  if (marker == std::string_view::npos) return std::string(prompt) + std::string(block);
  return std::string(prompt.substr(0, marker)) + std::string(block) + "\n" +
         std::string(prompt.substr(marker));
}

std::string RecapPrompt::withGlossaryAndNotes(std::string_view prompt,
                                              const std::vector<std::string>& glossaryTerms,
                                              bool addTranscriptNotes) {
  std::string result(prompt);
  if (!glossaryTerms.empty())
    result = insertBeforeFinalTrigger(result, Glossary::promptSection(glossaryTerms));
  if (addTranscriptNotes) result = insertBeforeFinalTrigger(result, transcriptNotes());
  return result;
}

}  // namespace murmelvane
