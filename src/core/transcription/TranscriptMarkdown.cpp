// transcript.md rendering shared by both programs.
#include "core/transcription/TranscriptMarkdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Text.h"

namespace murmelvane {

std::string TranscriptMarkdown::detectedLanguagesSummary(const std::map<std::string, int>& languages) {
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

std::string TranscriptMarkdown::timestamp(double seconds) {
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

std::string TranscriptMarkdown::entries(const std::vector<Entry>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    const std::string body = platform::Text::trim(entry.text);
    if (body.empty()) continue;
    text += "[" + timestamp(entry.start) + "] ";
    if (entry.label) text += *entry.label + ": ";
    text += body + "\n\n";
  }
  return text;
}

std::string TranscriptMarkdown::toolDocument(
    const WhisperTranscriptionResult& result, const std::string& sessionName, const ToolModel& model,
    const std::optional<SpeakerAttributionContext>& speakerAttribution, platform::TimePoint generated) {
  std::string text = "# Transcript - " + sessionName + "\n\n";
  text += "**Generated:** " + platform::Dates::iso8601(generated) + "\n";
  text += "**Model:** Whisper " + model.displayName + " (local, " + model.engineName + ")\n";
  text += "**Model ID:** " + model.id + "\n";
  text += "**Language:** " + result.language + "\n";
  text += "**Requested Language:** " + result.requestedLanguage + "\n";
  text += "**Detected Languages:** " + detectedLanguagesSummary(result.detectedLanguages) + "\n\n---\n";
  if (speakerAttribution) text += speakerAttribution->headerMarkdown + "\n\n---\n\n";
  std::vector<Entry> lines;
  lines.reserve(result.segments.size());
  for (const auto& segment : result.segments) {
    std::optional<std::string> label;
    if (speakerAttribution && speakerAttribution->labelForSegment && !platform::Text::isBlank(segment.text)) {
      label = speakerAttribution->labelForSegment(segment.start, segment.end);
    }
    lines.push_back({segment.start, std::move(label), segment.text});
  }
  return text + entries(lines);
}

}  // namespace murmelvane
