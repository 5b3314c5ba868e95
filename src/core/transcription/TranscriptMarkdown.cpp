// transcript.md rendering shared by both programs.
#include "core/transcription/TranscriptMarkdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/recap/RecapInputVTT.h"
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

namespace {

// The attributed pieces of every segment, in order.
std::vector<AttributedSegment> piecesOf(const WhisperTranscriptionResult& result,
                                        const std::optional<SpeakerAttributionContext>& attribution) {
  std::vector<AttributedSegment> pieces;
  pieces.reserve(result.segments.size());
  for (const auto& segment : result.segments) {
    if (!attribution) {
      pieces.push_back({segment, std::nullopt});
      continue;
    }
    for (auto& piece : attribution->pieces(segment)) pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

std::string TranscriptMarkdown::applicationDocument(
    const WhisperTranscriptionResult& result, const std::string& title, const std::string& modelName,
    const std::optional<SpeakerAttributionContext>& attribution, platform::TimePoint generated,
    const std::string& timeZone) {
  std::string text = "# Transcript - " + title;
  text += "\n\n**Generated:** " + platform::Dates::format(generated, "yyyy-MM-dd HH:mm:ss", timeZone);
  text += "\n**Model:** Whisper " + modelName;
  text += " (local)\n**Language:** " + result.language;
  text += "\n**Requested Language:** " + result.requestedLanguage;
  text += "\n**Detected Languages:** " + detectedLanguagesSummary(result.detectedLanguages);
  text += "\n\n---\n";
  if (attribution) {
    const std::string header = platform::Text::trim(attribution->headerMarkdown);
    if (!header.empty()) text += header + "\n\n---\n\n";
  }
  std::vector<Entry> lines;
  for (auto& piece : piecesOf(result, attribution)) {
    lines.push_back({piece.segment.start, std::move(piece.label), std::move(piece.segment.text)});
  }
  return text + entries(lines);
}

std::optional<std::string> TranscriptMarkdown::spokenLanguageLine(const WhisperTranscriptionResult& result) {
  const std::string primary = platform::Text::trim(result.detectedLanguage);
  if (primary.empty() || primary == "unknown") return std::nullopt;
  std::map<std::string, int> counted;
  for (const auto& [code, count] : result.detectedLanguages) {
    if (code != "unknown" && count > 0) counted[code] = count;
  }
  if (counted.size() < 2) return "**Detected spoken language:** " + primary;
  return "**Detected spoken language(s):** " + primary + " primary [" + detectedLanguagesSummary(counted) +
         "]";
}

std::string TranscriptMarkdown::recapInputCues(const WhisperTranscriptionResult& result, int maxCueCharacters,
                                               const std::optional<SpeakerAttributionContext>& attribution,
                                               double maxCueSeconds) {
  std::vector<RecapInputVTT::Line> cues;
  for (auto& piece : piecesOf(result, attribution)) {
    const double start = piece.segment.start < 0 ? 0 : piece.segment.start;
    const double end = piece.segment.end < start ? start : piece.segment.end;
    std::string text = platform::Text::trim(piece.segment.text);
    if (text.empty()) continue;
    cues.push_back({start, end, std::move(piece.label), std::move(text)});
  }
  if (cues.empty()) return RecapInputVTT::document({}, {});

  std::vector<std::string> notes;
  if (attribution) {
    const std::string header = platform::Text::trim(attribution->headerMarkdown);
    std::size_t from = 0;
    while (!header.empty() && from <= header.size()) {
      const auto end = header.find('\n', from);
      const std::string line =
          platform::Text::trim(header.substr(from, end == std::string::npos ? end : end - from));
      if (!line.empty()) notes.push_back(line);
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  if (const auto language = spokenLanguageLine(result)) notes.push_back(*language);

  std::vector<RecapInputVTT::Cue> grouped;
  // The label opens the cue's text, so it counts towards the cue's length.
  const auto groups = RecapInputVTT::groupLines(cues, maxCueSeconds,
                                                static_cast<std::size_t>(std::max(maxCueCharacters, 1)),
                                                RecapInputVTT::LabelLength::counted);
  for (const auto& group : groups) {
    std::string text = group.front().label ? *group.front().label + ": " : std::string();
    for (std::size_t i = 0; i < group.size(); ++i) text += (i > 0 ? " " : "") + group[i].text;
    grouped.push_back(
        {group.front().start, std::max(group.front().start, group.back().end), std::move(text)});
  }
  return RecapInputVTT::document(notes, grouped);
}

}  // namespace murmelvane
