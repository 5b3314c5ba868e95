// The recap input file's WebVTT layout and time format.
#include "core/recap/RecapInputVTT.h"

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

}  // namespace murmelvane
