// Live transcript merging, its segment filter and the backup text.
#include "core/transcription/LiveTranscript.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/transcription/TranscriptMarkdown.h"
#include "core/transcription/WhisperAudioHygiene.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

LiveTranscript::LiveTranscript(std::string scriptFilterLanguage)
    : scriptFilterLanguage_(std::move(scriptFilterLanguage)) {}

namespace {

// Languages written in the Arabic script, in CJK ideographs or in kana: for them the script test of the
// segment filter would throw the whole meeting away.
bool isWrittenInFilteredScripts(std::string_view language) {
  static const std::set<std::string, std::less<>> languages = {"zh", "yue", "ja", "ar", "fa",
                                                               "ur", "ps",  "sd", "ug", "ku"};
  return languages.contains(language);
}

bool isFilteredScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF);
}

}  // namespace

bool LiveTranscript::isUnusableSegmentText(std::string_view raw, std::string_view scriptFilterLanguage) {
  const std::string text = Text::trim(raw);
  const std::u32string characters = Text::toUtf32(text);
  if (characters.size() < 2) return true;
  if (WhisperSegmentFilter::isStandaloneHallucination(text) || WhisperSegmentFilter::isRepetitiveSpam(text)) {
    return true;
  }
  if (!scriptFilterLanguage.empty() && !isWrittenInFilteredScripts(scriptFilterLanguage)) {
    const auto count = std::count_if(characters.begin(), characters.end(), isFilteredScript);
    if (static_cast<std::size_t>(count) > characters.size() / 3) return true;
  }
  std::vector<std::string> words;
  for (auto& word : Text::split(text, " ")) {
    if (!word.empty()) words.push_back(Text::lowercased(word));
  }
  if (words.size() >= 4) {
    const std::set<std::string> distinct(words.begin(), words.end());
    if (static_cast<double>(distinct.size()) / static_cast<double>(words.size()) < 0.3) return true;
  }
  if (characters.size() >= 4) {
    const std::set<char32_t> distinct(characters.begin(), characters.end());
    if (distinct.size() < 3) return true;
  }
  return false;
}

bool LiveTranscript::merge(const std::vector<platform::WhisperChunkResult>& results,
                           double windowStartSeconds) {
  std::vector<Segment> fresh;
  for (const auto& result : results) {
    for (const auto& segment : result.segments) {
      const double start = segment.start + windowStartSeconds;
      const double end = segment.end + windowStartSeconds;
      if (!(end > lastConfirmedEnd_ + 0.1) || !((start + end) / 2 > lastConfirmedEnd_)) continue;
      if (isUnusableSegmentText(segment.text, scriptFilterLanguage_)) continue;
      fresh.push_back({start, end, segment.text});
    }
  }
  if (fresh.empty()) return false;
  if (fresh.size() <= requiredSegmentsForConfirmation) {
    pending_ = std::move(fresh);
    return true;
  }
  const std::size_t confirmCount = fresh.size() - requiredSegmentsForConfirmation;
  for (std::size_t i = 0; i < confirmCount; ++i) {
    const Segment& segment = fresh[i];
    const bool repeat =
        !confirmed_.empty() && std::abs(confirmed_.back().start - segment.start) < 1.0 &&
        Text::lowercased(Text::trim(confirmed_.back().text)) == Text::lowercased(Text::trim(segment.text));
    if (!repeat) confirmed_.push_back(segment);
    lastConfirmedEnd_ = std::max(lastConfirmedEnd_, segment.end);
  }
  pending_.assign(fresh.begin() + static_cast<std::ptrdiff_t>(confirmCount), fresh.end());
  return true;
}

void LiveTranscript::clear() {
  confirmed_.clear();
  pending_.clear();
  lastConfirmedEnd_ = 0;
}

std::vector<LiveTranscript::Segment> LiveTranscript::segments() const {
  std::vector<Segment> all = confirmed_;
  all.insert(all.end(), pending_.begin(), pending_.end());
  return all;
}

namespace {

std::string entryLine(const LiveTranscript::Segment& segment) {
  return "[" + LiveTranscript::entryTimestamp(segment.start) + "] " +
         Text::trim(segment.text, Text::Set::whitespace) + "\n\n";
}

}  // namespace

std::string LiveTranscript::segmentListText(const std::vector<Segment>& segments) {
  std::string text;
  for (const auto& segment : segments) text += entryLine(segment);
  return text;
}

bool LiveTranscript::hasSegmentLines(std::string_view fileText) {
  std::size_t start = 0;
  while (start < fileText.size()) {
    const std::size_t end = std::min(fileText.find('\n', start), fileText.size());
    const std::string_view line = fileText.substr(start, end - start);
    if (line.size() >= 2 && line[0] == '[' && line[1] >= '0' && line[1] <= '9') return true;
    start = end + 1;
  }
  return false;
}

std::string LiveTranscript::entryTimestamp(double seconds) {
  return TranscriptMarkdown::timestamp(seconds);
}

std::string LiveTranscript::backupText(const BackupHeader& header) const {
  std::string text = "# Live Transcript Backup\n\n**Status:** " + header.status;
  text += "\n**Started:** " +
          (header.startedAt ? platform::Dates::iso8601(*header.startedAt) : std::string("unknown"));
  text += "\n**Updated:** " + platform::Dates::iso8601(header.updatedAt);
  text += "\n**Model:** Whisper " + header.modelName + " (local)\n**Window:** ";
  text += std::to_string(header.windowSeconds) + "s every " + std::to_string(header.intervalSeconds);
  text +=
      "s\n**Note:** Provisional backup for recovery and search. Use transcript.md as the final source when "
      "available.\n\n---\n";
  if (header.lastError) text += "**Last Live Error:** " + *header.lastError + "\n";
  const auto entry = entryLine;
  if (!confirmed_.empty()) {
    text += "## Confirmed Transcript\n\n";
    for (const auto& segment : confirmed_) text += entry(segment);
  }
  if (!pending_.empty()) {
    text += "## Provisional Tail\n\n";
    for (const auto& segment : pending_) text += entry(segment);
  }
  if (confirmed_.empty() && pending_.empty()) text += "_No transcript content has been confirmed yet._\n";
  return text;
}

}  // namespace murmelvane
