// Naming a session without the AI, and the recap heading that follows a new title.
#include "app/pipeline/SessionNaming.h"

#include <array>

#include "app/sessions/SessionTitle.h"
#include "core/recap/RecapTranscriptInput.h"
#include "core/session/SessionFileKind.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::Text;

namespace {

std::optional<std::string> readUtf8(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  try {
    auto text = platform::AtomicFile::read(*file);
    if (!Text::isValidUtf8(text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> SessionNaming::titleSourceText(const fs::path& sessionFolder) {
  if (auto recap = readUtf8(sessionFile(sessionFolder, SessionFileKind::summary))) return recap;
  return readUtf8(sessionFile(sessionFolder, SessionFileKind::transcript));
}

std::optional<std::string> SessionNaming::firstMeaningfulLine(std::string_view text) {
  // A written transcript opens with its own heading ("Transcript - <folder>") and fields, which
  // would name every session alike: its first meaningful line is the first thing said, without its
  // time and speaker, and one in which nothing was said has none.
  if (text.starts_with("# Transcript")) {
    std::string spoken;
    for (const auto& cue : RecapTranscriptInput::transcriptCues(text)) {
      std::string_view body = cue.text;
      if (cue.label && body.starts_with(*cue.label + ":")) body.remove_prefix(cue.label->size() + 1);
      spoken += Text::trim(body) + "\n";
    }
    return spoken.empty() ? std::nullopt : firstMeaningfulLine(spoken);
  }
  static const std::array<std::string_view, 5> skipped = {"topics", "recap", "action items", "meeting recap",
                                                          "summary"};
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find_first_of("\n\r", start);
    const auto raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    std::string line = Text::trim(raw);
    while (!line.empty() && line.front() == '#') line.erase(0, 1);
    line = Text::trim(line);
    if (Text::graphemeCount(line) <= 3) continue;
    const auto lower = Text::lowercased(line);
    bool isSkipped = false;
    for (const auto word : skipped) isSkipped = isSkipped || lower == word;
    if (isSkipped) continue;
    return Text::graphemePrefix(line, longestLineTitle);
  }
  return std::nullopt;
}

std::optional<std::string> SessionNaming::usableEventTitle(const std::optional<LinkedCalendarEvent>& event) {
  if (!event) return std::nullopt;
  auto title = Text::trim(event->title);
  if (title.empty() || Text::compareLocalizedCaseInsensitive(title, "Untitled Event") == 0)
    return std::nullopt;
  return title;
}

std::string SessionNaming::fallbackSessionTitle(const std::optional<std::string>& text,
                                                const std::optional<LinkedCalendarEvent>& event) {
  if (auto title = usableEventTitle(event)) return *title;
  if (!text) return lastResortTitle;
  return firstMeaningfulLine(*text).value_or(lastResortTitle);
}

std::string SessionNaming::titleWithoutAI(const std::optional<std::string>& text,
                                          const std::optional<LinkedCalendarEvent>& event) {
  return SessionTitle::sanitizedTitle(fallbackSessionTitle(text, event));
}

std::string SessionNaming::partialRecordingTitle(const std::optional<LinkedCalendarEvent>& event) {
  const auto title = usableEventTitle(event);
  return SessionTitle::sanitizedTitle(title ? std::string(partialTitle) + " - " + *title : partialTitle);
}

void SessionNaming::rewriteTitleHeading(const fs::path& file, std::string_view oldTitle,
                                        std::string_view newTitle) {
  const auto oldTrimmed = Text::trim(oldTitle);
  const auto newTrimmed = Text::trim(newTitle);
  if (oldTrimmed.empty() || newTrimmed.empty() || oldTrimmed == newTrimmed) return;
  const auto text = readUtf8(file);
  if (!text) return;
  const std::string oldLine = "# " + oldTrimmed + "\n";
  if (text->rfind(oldLine, 0) != 0) return;
  try {
    platform::AtomicFile::write(file, "# " + newTrimmed + "\n" + text->substr(oldLine.size()));
  } catch (const std::exception&) {
    // The heading keeps the old title; the file itself is unchanged.
  }
}

}  // namespace murmelvane::app
