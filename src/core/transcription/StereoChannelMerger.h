// Separated-channel transcripts merged into one: the two sides' segments in time order, with the local
// segments that only repeat remote speech the microphone picked up (speaker bleed) left out.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/transcription/TimedTranscriptWord.h"
#include "core/transcription/WhisperTranscriptionResult.h"

namespace murmelvane {

enum class StereoChannelSource { local, remote };
// "Local" or "Remote".
std::string rawValue(StereoChannelSource source);

struct StereoChannelMerger {
  struct Entry {
    double start = 0;
    double end = 0;
    std::string text;  // compared across channels
    StereoChannelSource source = StereoChannelSource::local;
    WhisperTranscriptionResult::Segment payload;
    std::vector<TimedTranscriptWord> words;  // for remote entries; local entries have none
  };

  // Backchannel words that never count as distinctive.
  static const std::unordered_set<std::string>& fillerWords();

  // Remote entries first, then the kept local entries, stably sorted by start, then end (each beyond
  // 0.001 s), then remote before local. Remote entries are never dropped.
  static std::vector<Entry> merge(const std::vector<Entry>& local, const std::vector<Entry>& remote);

  struct RemoteCandidate {
    const Entry* entry = nullptr;
    std::vector<std::string> tokens;
  };
  // Whether a local entry only repeats a nearby remote one: by word containment for short, distinctive
  // entries, else by token overlap.
  static bool isResidualBleed(const Entry& local, const std::vector<std::string>& tokens,
                              const std::vector<RemoteCandidate>& remoteCandidates);
  // Case- and diacritic-folded words: every character other than letters, marks and numbers splits.
  static std::vector<std::string> comparisonTokens(std::string_view text);
};

}  // namespace murmelvane
