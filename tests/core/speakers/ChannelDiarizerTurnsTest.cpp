// label: unit
// Transcript segments split into turns: by side of the call, and the remote side by named speaker or
// voice cluster; word joining, subwords and punctuation, sandwiches and edge words.
#include <gtest/gtest.h>

#include "core/speakers/ChannelDiarizer.h"
#include "core/speakers/RemoteVoiceClusterAttributor.h"

namespace murmelvane {
namespace {

using Words = std::vector<TimedTranscriptWord>;

// Bins from a label string, 0.25 s each: L local, R remote, O both, . silence.
ChannelDiarizer diarizer(const std::string& labels) {
  ChannelActivityFile d;
  d.containsAudio = false;
  d.binSeconds = 0.25;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const char c = labels[i];
    ChannelActivityFile::Bin b;
    b.start = 0.25 * double(i);
    b.end = b.start + 0.25;
    b.local = ChannelActivityFile::Stats{c == 'L' || c == 'O' ? 0.05 : 0.0006, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt};
    b.remote = ChannelActivityFile::Stats{c == 'R' || c == 'O' ? 0.05 : 0.0002, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt};
    d.bins.push_back(b);
  }
  return ChannelDiarizer(d);
}

std::vector<std::pair<std::string, std::optional<std::string>>> shape(
    const std::vector<DiarizedWordTurn>& turns) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const auto& t : turns) out.emplace_back(t.text, t.channelLabel);
  return out;
}

class Names : public CallSpeakerNaming {
 public:
  std::vector<std::tuple<double, double, std::string>> stretches;
  std::vector<std::string> participants;
  std::optional<std::string> namedSpeaker(double start, double end) const override {
    for (const auto& [from, to, name] : stretches) {
      if (from <= start && end <= to) return name;
    }
    return std::nullopt;
  }
  bool isOneOnOne() const override { return false; }
  const std::vector<std::string>& resolvedRemoteParticipants() const override { return participants; }
  bool sawUnlistedRemoteParticipants() const override { return false; }
};

TEST(ChannelDiarizerTurns, JoinsWordsWithTheirOwnSpacingOrByPunctuation) {
  EXPECT_EQ(ChannelDiarizer::joinedText({{" Hel", 0, 0.1}, {"lo", 0.1, 0.2}, {" world", 0.2, 0.3}}),
            "Hello world");
  EXPECT_EQ(ChannelDiarizer::joinedText(
                {{"yes", 0, 0.1}, {",", 0.1, 0.1}, {"really", 0.1, 0.3}, {"\u2026", 0.3, 0.3}}),
            "yes, really\u2026");
  EXPECT_EQ(ChannelDiarizer::joinedText({}), "");
  EXPECT_TRUE(ChannelDiarizer::endsSentence({"done. ", 0, 0}));
  EXPECT_TRUE(ChannelDiarizer::endsSentence({"well\u2026", 0, 0}));
  EXPECT_FALSE(ChannelDiarizer::endsSentence({"  ", 0, 0}));
}

TEST(ChannelDiarizerTurns, SplitsASegmentByTheSideEachWordFallsIn) {
  const auto d = diarizer("LLLLLLLL....RRRRRRRR");
  const Words words = {{"Did", 0.1, 0.4},  {"you", 0.5, 0.8}, {"see", 0.9, 1.2}, {"it?", 1.3, 1.8},
                       {"Yes,", 3.1, 3.4}, {"I", 3.5, 3.7},   {"did.", 3.8, 4.6}};
  const auto turns = d.turns(words, "Did you see it? Yes, I did.", 0, 5);
  EXPECT_EQ(shape(turns), (decltype(shape(turns)){{"Did you see it?", "Local"}, {"Yes, I did.", "Remote"}}));
  EXPECT_DOUBLE_EQ(turns[0].start, 0.1);
  EXPECT_DOUBLE_EQ(turns[1].end, 4.6);

  // One word only, or all words on one side: the single turn with the segment's own label.
  EXPECT_EQ(shape(d.turns({{"Hi", 0.1, 0.4}}, "Hi", 0, 0.5)), (decltype(shape(turns)){{"Hi", "Local"}}));
  EXPECT_EQ(shape(d.turns({{"Yes,", 3.1, 3.4}, {"I", 3.5, 3.7}}, "Yes, I", 3, 4)),
            (decltype(shape(turns)){{"Yes, I", "Remote"}}));
}

TEST(ChannelDiarizerTurns, AShortFirstWordJoinsTheRestOfTheSegment) {
  const auto d = diarizer("LRRRRRRR");
  const Words words = {{"Hello,", 0.05, 0.2}, {"how", 0.25, 0.6}, {"are", 0.7, 1.0}, {"you?", 1.1, 1.6}};
  EXPECT_EQ(
      shape(d.turns(words, "Hello, how are you?", 0, 2)),
      (std::vector<std::pair<std::string, std::optional<std::string>>>{{"Hello, how are you?", "Remote"}}));
}

TEST(ChannelDiarizerTurns, SubwordsAndPunctuationFollowTheirWord) {
  const auto d = diarizer("LLLLRRRRRRRR");
  const Words words = {{" Hel", 0.1, 0.5}, {"lo", 0.5, 1.1}, {" there", 1.2, 1.9}, {" friend", 2.0, 2.9}};
  const auto turns = d.turns(words, "Hello there friend", 0, 3);
  EXPECT_EQ(shape(turns), (std::vector<std::pair<std::string, std::optional<std::string>>>{
                              {"Hello", "Local"}, {"there friend", "Remote"}}));
}

TEST(ChannelDiarizerTurns, TwoShortEdgeWordsEndUnderOneLabelInsteadOfTradingLabels) {
  const auto d = diarizer("LRRR");
  const Words words = {{"oh", 0.05, 0.2}, {"okay", 0.25, 0.4}};
  const auto turns = d.turns(words, "oh okay", 0, 0.5);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns[0].channelLabel, "Remote");
  EXPECT_EQ(turns[0].text, "oh okay");
}

TEST(ChannelDiarizerTurns, SplitsARemoteSegmentByNamedSpeakerOrVoice) {
  const auto d = diarizer("RRRRRRRRRRRRRRRR");
  Names names;
  names.stretches = {{0, 1.9, "Ana"}, {2.0, 4, "Ben"}};
  const Words words = {
      {"We", 0.1, 0.4}, {"ship", 0.5, 0.9}, {"today.", 1.0, 1.8}, {"No", 2.1, 2.5}, {"way", 2.6, 3.2}};
  const auto split = d.remoteTurns(words, &names, nullptr, 0, 3.5);
  ASSERT_TRUE(split);
  EXPECT_EQ(shape(*split), (std::vector<std::pair<std::string, std::optional<std::string>>>{
                               {"We ship today.", "Ana"}, {"No way", "Ben"}}));
  // Without names the voice clusters decide.
  VoiceDiarizationDocument doc;
  doc.segments = {{0, 1.9, 1}, {2.0, 4, 2}};
  RemoteVoiceClusterAttributor voices(doc, nullptr);
  const auto byVoice = d.remoteTurns(words, nullptr, &voices, 0, 3.5);
  ASSERT_TRUE(byVoice);
  EXPECT_EQ((*byVoice)[1].channelLabel, "Remote 2");

  // Too few words, too short a segment, or a single short interruption: no split.
  EXPECT_FALSE(d.remoteTurns({words.begin(), words.begin() + 3}, &names, nullptr, 0, 3.5));
  EXPECT_FALSE(d.remoteTurns(words, &names, nullptr, 0, 1.4));
  Names sandwich;
  sandwich.stretches = {{0, 0.9, "Ana"}, {0.95, 1.3, "Ben"}, {1.3, 4, "Ana"}};
  const Words four = {{"a", 0.1, 0.4}, {"b", 0.5, 0.9}, {"c", 0.95, 1.25}, {"d", 1.3, 1.6}};
  EXPECT_FALSE(d.remoteTurns(four, &sandwich, nullptr, 0, 2));
}

}  // namespace
}  // namespace murmelvane
