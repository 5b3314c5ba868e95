// The merge of the two capture channels' transcripts: time order, and local segments that only repeat
// what the microphone picked up from the speakers left out.
#include <gtest/gtest.h>

#include "core/transcription/StereoChannelMerger.h"

namespace murmelvane {
namespace {

using Entry = StereoChannelMerger::Entry;

Entry entry(StereoChannelSource source, double start, double end, std::string text,
            std::vector<TimedTranscriptWord> words = {}) {
  Entry e;
  e.start = start;
  e.end = end;
  e.text = text;
  e.source = source;
  e.payload.start = start;
  e.payload.end = end;
  e.payload.text = std::move(text);
  e.words = std::move(words);
  return e;
}

std::vector<std::string> texts(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(rawValue(e.source) + ":" + e.text);
  return out;
}

TEST(StereoChannelMergerTest, TokensAreFoldedAndSplitOnEverythingButLettersAndNumbers) {
  EXPECT_EQ(StereoChannelMerger::comparisonTokens("¡Qué TAL, está-bien 42!"),
            (std::vector<std::string>{"que", "tal", "esta", "bien", "42"}));
  EXPECT_TRUE(StereoChannelMerger::comparisonTokens(" ... ").empty());
}

TEST(StereoChannelMergerTest, BleedIsDroppedWhileOwnSpeechAndEveryRemoteSegmentStay) {
  const auto local = StereoChannelSource::local;
  const auto remote = StereoChannelSource::remote;
  const std::vector<Entry> remotes = {
      entry(remote, 10, 14, "We should ship the quarterly report on Friday.",
            {{"We", 10, 10.3},
             {"should", 10.3, 10.7},
             {"ship", 10.7, 11},
             {"the", 11, 11.1},
             {"quarterly", 11.1, 11.8},
             {"report", 11.8, 12.3},
             {"on", 12.3, 12.5},
             {"Friday.", 12.5, 13}}),
      entry(remote, 20, 22, "Okay."),
  };
  const std::vector<Entry> locals = {
      // The speakers heard by the microphone: most of the words again, at the same time.
      entry(local, 10.2, 13.8, "ship the quarterly report on friday"),
      // One distinctive word of the remote speech, said within its words' times.
      entry(local, 11.0, 11.9, "Quarterly?"),
      // The local speaker's own answer, after the remote one.
      entry(local, 14.5, 16, "Friday works for me, I will draft it."),
      // A filler word is never taken for bleed.
      entry(local, 20.1, 20.6, "Okay"),
      // Same words far away in time are the local speaker's own.
      entry(local, 40, 43, "ship the quarterly report on friday"),
  };
  const auto merged = StereoChannelMerger::merge(locals, remotes);
  EXPECT_EQ(texts(merged), (std::vector<std::string>{
                               "Remote:We should ship the quarterly report on Friday.",
                               "Local:Friday works for me, I will draft it.",
                               "Remote:Okay.",
                               "Local:Okay",
                               "Local:ship the quarterly report on friday",
                           }));
}

TEST(StereoChannelMergerTest, OrderIsByStartThenEndThenRemoteFirst) {
  const auto local = StereoChannelSource::local;
  const auto remote = StereoChannelSource::remote;
  const auto merged = StereoChannelMerger::merge(
      {entry(local, 5, 6, "alpha beta"), entry(local, 1, 3, "gamma delta"), entry(local, 1.0005, 2, "one")},
      {entry(remote, 1, 3, "epsilon zeta"), entry(remote, 0, 9, "eta theta")});
  EXPECT_EQ(texts(merged), (std::vector<std::string>{"Remote:eta theta", "Local:one", "Remote:epsilon zeta",
                                                     "Local:gamma delta", "Local:alpha beta"}));
  EXPECT_TRUE(StereoChannelMerger::merge({}, {}).empty());
}

}  // namespace
}  // namespace murmelvane
