// Reading transcript.md back into cues and condensing them into the WebVTT recap input.
#include "core/recap/RecapTranscriptInput.h"

#include <algorithm>
#include <cstdlib>

#include "core/recap/RecapInputVTT.h"
#include "core/recap/SpeakerAttribution.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane {

using platform::Text;

namespace {

constexpr const char* timestampLinePattern =
    R"(^\s*(?:\*\*)?\[([0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)\]\s*(?:\*\*)?\s*(.*)$)";

std::string cleanedLine(std::string_view line) {
  std::string text = Text::trim(line);
  if (text.starts_with("**")) text.erase(0, 2);
  if (text.ends_with("**")) text.erase(text.size() - 2);
  return Text::trim(text);
}

}  // namespace

std::optional<double> RecapTranscriptInput::parseTranscriptTimestamp(std::string_view timestamp) {
  const auto pieces = Text::split(timestamp, ":");
  if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
  std::vector<double> numbers;
  for (const auto& piece : pieces) {
    if (piece.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(piece.c_str(), &end);
    if (end != piece.c_str() + piece.size()) return std::nullopt;
    numbers.push_back(value);
  }
  if (numbers.size() == 2) return numbers[0] * 60 + numbers[1];
  return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
}

std::optional<std::string> RecapTranscriptInput::recapSpeakerLabel(std::string_view body) {
  const auto lines = Text::splitLines(body);
  if (lines.empty()) return std::nullopt;
  const std::string first = Text::trim(lines.front());
  const std::size_t colon = first.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string candidate = Text::trim(std::string_view(first).substr(0, colon));
  if (candidate.empty() || Text::graphemeCount(candidate) > maxLabelCharacters) return std::nullopt;
  const std::string lowered = Text::lowercased(candidate);
  if (lowered == "http" || lowered == "https") return std::nullopt;
  const std::u32string scalars = Text::toUtf32(candidate);
  if (std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isNumeric(c); })) {
    return std::nullopt;
  }
  const std::u32string after = Text::toUtf32(std::string_view(first).substr(colon + 1));
  if (!after.empty() && !Text::isWhitespace(after.front())) return std::nullopt;
  return candidate;
}

bool RecapTranscriptInput::holdsSpeech(std::string_view transcript) {
  if (!transcriptCues(transcript).empty()) return true;
  const std::string text = Text::trim(transcript);
  if (text.empty()) return false;
  if (!text.starts_with("# Transcript")) return true;
  // A written transcript's entries follow its last rule; without entries nothing follows it.
  const auto lines = Text::splitLines(text);
  std::optional<std::size_t> rule;
  for (std::size_t index = lines.size(); index-- > 0;) {
    if (Text::trim(lines[index]) == "---") {
      rule = index;
      break;
    }
  }
  if (!rule) return true;
  for (std::size_t index = *rule + 1; index < lines.size(); ++index) {
    if (!Text::isBlank(lines[index])) return true;
  }
  return false;
}

std::vector<RecapTranscriptCue> RecapTranscriptInput::transcriptCues(std::string_view transcript) {
  std::vector<RecapTranscriptCue> cues;
  std::optional<platform::Regex> regex;
  try {
    regex.emplace(timestampLinePattern);
  } catch (...) {
    return cues;
  }

  std::optional<double> openStart;
  std::vector<std::string> openLines;
  auto flushCurrent = [&] {
    if (!openStart) return;
    std::vector<std::string> kept;
    for (const auto& line : openLines) {
      std::string cleaned = cleanedLine(line);
      if (!cleaned.empty()) kept.push_back(std::move(cleaned));
    }
    std::string body = Text::join(kept, "\n");
    if (!body.empty()) cues.push_back({*openStart, *openStart, recapSpeakerLabel(body), std::move(body)});
    openStart.reset();
    openLines.clear();
  };

  for (const auto& rawLine : Text::splitLines(transcript)) {
    const std::string line = Text::trim(rawLine);
    if (const auto match = regex->firstMatch(line)) {
      if (const auto start = parseTranscriptTimestamp(match->text(line, 1))) {
        flushCurrent();
        openStart = start;
        openLines.push_back(match->text(line, 2));
        continue;
      }
    }
    if (!openStart) continue;
    if (line.empty() || line == "---") continue;
    openLines.push_back(line);
  }
  flushCurrent();
  return cues;
}

std::vector<RecapTranscriptCue> RecapTranscriptInput::transcriptCuesWithInferredEndTimes(
    std::string_view transcript, double maxCueDurationSeconds) {
  auto cues = transcriptCues(transcript);
  for (std::size_t index = 0; index < cues.size(); ++index) {
    double end = cues[index].start + maxCueDurationSeconds;
    if (index + 1 < cues.size()) end = std::min(end, cues[index + 1].start);
    cues[index].end = std::max(cues[index].start, end);
  }
  return cues;
}

std::optional<std::string> RecapTranscriptInput::speakerAttributionNote(std::string_view transcript) {
  std::vector<std::string> kept;
  bool collecting = false;
  for (const auto& rawLine : Text::splitLines(transcript)) {
    const std::string line = Text::trim(rawLine);
    if (!collecting) {
      if (line != "## Speaker Attribution Hints") continue;
      collecting = true;
    } else if (line == "---") {
      break;
    }
    if (!line.empty()) kept.push_back(line);
  }
  if (!collecting) return std::nullopt;
  return Text::join(kept, "\n");
}

std::optional<std::string> RecapTranscriptInput::refreshedSpeakerAttributionNote(
    std::string_view transcript, const std::optional<SessionContext>& liveContext) {
  auto note = speakerAttributionNote(transcript);
  if (!note) return std::nullopt;
  if (!liveContext || liveContext->isEmpty()) return note;
  std::string refreshed =
      SpeakerAttribution::transcriptHeader(liveContext->localSpeaker(), liveContext->remoteParticipants());
  for (const auto& rawLine : Text::splitLines(*note)) {
    const std::string line = Text::trim(rawLine);
    if (line.starts_with("**Call speaker detection:**") ||
        line.starts_with("**Voice speaker diarization:**")) {
      refreshed += "\n" + line;
    }
  }
  return refreshed;
}

std::optional<std::string> RecapTranscriptInput::transcriptLanguageNote(std::string_view transcript) {
  std::optional<std::string> primary;
  std::optional<std::string> detected;
  auto usable = [](std::string value) -> std::optional<std::string> {
    if (value.empty() || Text::lowercased(value) == "unknown") return std::nullopt;
    return value;
  };
  const auto lines = Text::splitLines(transcript);
  for (std::size_t index = 0; index < lines.size() && index < languageSearchLines; ++index) {
    const std::string line = Text::trim(lines[index]);
    if (line == "---") break;
    static constexpr std::string_view languagePrefix = "**Language:**";
    static constexpr std::string_view detectedPrefix = "**Detected Languages:**";
    if (line.starts_with(languagePrefix)) {
      if (auto value = usable(Text::trim(std::string_view(line).substr(languagePrefix.size()))))
        primary = value;
    } else if (line.starts_with(detectedPrefix)) {
      if (auto value = usable(Text::trim(std::string_view(line).substr(detectedPrefix.size()))))
        detected = value;
    }
  }
  if (!primary) return std::nullopt;
  if (detected && Text::contains(*detected, ",")) {
    return "**Detected spoken language(s):** " + *primary + " primary [" + *detected + "]";
  }
  return "**Detected spoken language:** " + *primary;
}

std::string RecapTranscriptInput::formatGroupedRecapCueBody(const std::vector<RecapTranscriptCue>& group) {
  if (group.empty()) return "";
  if (const auto& label = group.front().label) {
    const std::string prefix = *label + ":";
    std::vector<std::string> pieces;
    for (const auto& cue : group) {
      std::string text = Text::trim(cue.text);
      if (text.starts_with(prefix)) text = Text::trim(std::string_view(text).substr(prefix.size()));
      if (!text.empty()) pieces.push_back(std::move(text));
    }
    if (pieces.empty()) return group.front().text;
    return *label + ": " + Text::join(pieces, " ");
  }
  std::vector<std::string> texts;
  for (const auto& cue : group) texts.push_back(cue.text);
  return Text::join(texts, " ");
}

std::string RecapTranscriptInput::condensedTranscriptForRecap(
    std::string_view transcript, const std::optional<SessionContext>& liveContext,
    double maxCueDurationSeconds, std::size_t maxCueCharacters) {
  const auto cues = transcriptCuesWithInferredEndTimes(transcript, maxCueDurationSeconds);
  if (cues.empty()) return Text::trim(transcript);

  std::vector<std::string> notes;
  if (auto note = refreshedSpeakerAttributionNote(transcript, liveContext)) notes.push_back(std::move(*note));
  if (auto note = transcriptLanguageNote(transcript)) notes.push_back(std::move(*note));

  std::vector<RecapInputVTT::Cue> grouped;
  // The label stays inside the cue texts here and is not counted apart.
  const auto groups = RecapInputVTT::groupLines(cues, maxCueDurationSeconds, maxCueCharacters,
                                                RecapInputVTT::LabelLength::notCounted);
  for (const auto& group : groups) {
    const double start = group.front().start;
    grouped.push_back({start, std::max(start, group.back().end), formatGroupedRecapCueBody(group)});
  }
  return RecapInputVTT::document(notes, grouped);
}

}  // namespace murmelvane
