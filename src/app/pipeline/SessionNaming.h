// The rules for naming a session without the AI: the text a title is made from, the first line
// that can serve as one, the fallback and partial-recording titles, and the recap heading rewrite.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/calendar/LinkedCalendarEvent.h"

namespace murmelvane::app {

// Threading: any thread; the file routines block on the disk. Nothing here throws.
struct SessionNaming {
  static constexpr const char* lastResortTitle = "Recording";
  static constexpr const char* partialTitle = "Partial Recording";
  static constexpr std::size_t longestLineTitle = 80;

  // The recap file's UTF-8 text, else the transcript's, else none.
  static std::optional<std::string> titleSourceText(const std::filesystem::path& sessionFolder);
  // The first line, stripped of heading marks, with more than 3 characters that is not a section
  // word ("topics", "recap", "action items", "meeting recap", "summary"); its first 80 characters.
  static std::optional<std::string> firstMeaningfulLine(std::string_view text);
  // The linked event's usable title, else the first meaningful line, else "Recording".
  static std::string fallbackSessionTitle(const std::optional<std::string>& text,
                                          const std::optional<LinkedCalendarEvent>& event);
  // The fallback title made folder-safe: what a session is named when no AI is asked.
  static std::string titleWithoutAI(const std::optional<std::string>& text,
                                    const std::optional<LinkedCalendarEvent>& event);
  // "Partial Recording - <event title>" or "Partial Recording", made folder-safe.
  static std::string partialRecordingTitle(const std::optional<LinkedCalendarEvent>& event);
  // Replaces a first line "# <old>\n" with "# <new>\n"; anything else is left alone.
  static void rewriteTitleHeading(const std::filesystem::path& file, std::string_view oldTitle,
                                  std::string_view newTitle);
  // An event title that counts: not blank and not "Untitled Event" in any case.
  static std::optional<std::string> usableEventTitle(const std::optional<LinkedCalendarEvent>& event);
};

}  // namespace murmelvane::app
