// The recap input file's WebVTT layout and time format.
#include "core/recap/RecapInputVTT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Text.h"

namespace murmelvane {

std::string RecapInputVTT::formatTimestamp(double seconds) {
  long long milliseconds = 0;
  if (std::isfinite(seconds) && seconds > 0) milliseconds = std::llround(seconds * 1000.0);
  const long long hours = milliseconds / 3600000;
  const long long minutes = milliseconds % 3600000 / 60000;
  const long long secs = milliseconds % 60000 / 1000;
  const long long millis = milliseconds % 1000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%03lld", hours, minutes, secs, millis);
  return buffer;
}

std::string RecapInputVTT::document(const std::vector<std::string>& noteLines, const std::vector<Cue>& cues) {
  if (cues.empty()) return "WEBVTT\n";
  std::string text = "WEBVTT\n\n";
  if (!noteLines.empty()) text += "NOTE\n" + platform::Text::join(noteLines, "\n") + "\n\n";
  for (const Cue& cue : cues) {
    text += formatTimestamp(cue.start) + " --> " + formatTimestamp(cue.end) + "\n" + cue.text + "\n\n";
  }
  return text;
}

std::vector<std::vector<RecapInputVTT::Line>> RecapInputVTT::groupLines(const std::vector<Line>& lines,
                                                                        double maxSeconds,
                                                                        std::size_t maxCharacters,
                                                                        LabelLength labelLength) {
  const double span = std::max(maxSeconds, 0.25);
  const std::size_t allowed = std::max<std::size_t>(maxCharacters, 1);
  std::vector<std::vector<Line>> groups;
  std::size_t length = 0;
  for (const auto& line : lines) {
    const std::size_t lineLength = platform::Text::graphemeCount(line.text);
    if (!groups.empty()) {
      const Line& first = groups.back().front();
      if (line.label == first.label && std::max(line.start, line.end) - first.start <= span &&
          length + 1 + lineLength <= allowed) {
        groups.back().push_back(line);
        length += 1 + lineLength;
        continue;
      }
    }
    groups.push_back({line});
    length = lineLength;
    if (labelLength == LabelLength::counted && line.label)
      length += platform::Text::graphemeCount(*line.label) + 2;
  }
  return groups;
}

}  // namespace murmelvane
