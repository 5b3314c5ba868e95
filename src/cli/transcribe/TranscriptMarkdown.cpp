// The transcribe command's transcript.md, byte for byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/transcribe/TranscribeCommand.h"
#include "platform/Text.h"

namespace murmelvane::cli {

std::string TranscribeCommand::formatDetectedLanguages(const std::map<std::string, int>& languages) {
  if (languages.empty()) return "unknown";
  std::vector<std::pair<std::string, int>> pairs(languages.begin(), languages.end());
  // The map is already in ascending code order; a stable sort by count keeps it for equal counts.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [code, count] : pairs) {
    if (!text.empty()) text += ", ";
    text += code + " (" + std::to_string(count) + ")";
  }
  return text;
}

std::string TranscribeCommand::timestamp(double seconds) {
  const double clean = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
  const auto whole = static_cast<long long>(std::min(std::floor(clean), 9.0e15));
  char text[48];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
  }
  return text;
}

std::string TranscribeCommand::transcriptMarkdown(
    const CLIWhisperTranscriptionResult& result, const std::string& sessionName,
    const CLIWhisperModels::PreparedModel& model,
    const std::optional<SpeakerAttributionContext>& speakerAttribution, platform::TimePoint generated) {
  std::string text = "# Transcript - " + sessionName + "\n\n";
  text += "**Generated:** " + platform::Dates::iso8601(generated) + "\n";
  text += "**Model:** Whisper " + model.displayName + " (local, " + CLIWhisperModels::engineName + ")\n";
  text += "**Model ID:** " + model.id + "\n";
  text += "**Language:** " + result.language + "\n";
  text += "**Requested Language:** " + result.requestedLanguage + "\n";
  text += "**Detected Languages:** " + formatDetectedLanguages(result.detectedLanguages) + "\n\n---\n";
  if (speakerAttribution) text += speakerAttribution->headerMarkdown + "\n\n---\n\n";
  for (const auto& segment : result.segments) {
    const std::string body = platform::Text::trim(segment.text);
    if (body.empty()) continue;
    std::string label;
    if (speakerAttribution && speakerAttribution->labelForSegment) {
      if (const auto found = speakerAttribution->labelForSegment(segment.start, segment.end))
        label = *found + ": ";
    }
    text += "[" + timestamp(segment.start) + "] " + label + body + "\n\n";
  }
  return text;
}

}  // namespace murmelvane::cli
