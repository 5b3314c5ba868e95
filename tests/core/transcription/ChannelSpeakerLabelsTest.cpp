// Which side of the call a span came from, and the speaker labels built from the call window, the
// voice clusters and the meeting context.
#include <gtest/gtest.h>

#include "core/transcription/ChannelActivityClassifier.h"
#include "core/transcription/ChannelSpeakerLabels.h"
#include "platform/Json.h"

namespace murmelvane {
namespace {

using Bin = ChannelActivityFile::Bin;
using Stats = ChannelActivityFile::Stats;
using platform::Json;

Bin labelsBin(double start, double end, std::optional<Stats> local, std::optional<Stats> remote,
        std::optional<std::string> dominant = std::nullopt) {
  return Bin{start, end, std::move(dominant), std::move(local), std::move(remote)};
}
Stats level(double rms) {
  return Stats{rms, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}
Stats flag(bool active) {
  return Stats{std::nullopt, std::nullopt, active, std::nullopt, std::nullopt};
}
Stats echo(double cancelled, std::optional<double> correlation, std::optional<bool> active = std::nullopt) {
  return Stats{0.01, std::nullopt, active, cancelled, correlation};
}
Bin localBin(double s, double e) {
  return labelsBin(s, e, level(0.05), level(0));
}
Bin remoteBin(double s, double e) {
  return labelsBin(s, e, level(0), level(0.05));
}
Bin silentBin(double s, double e) {
  return labelsBin(s, e, level(0), level(0));
}

TEST(ChannelActivityTest, EachBinIsClassifiedByItsLevelsAndEchoFigures) {
  struct Case {
    const char* name;
    Bin bin;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"no stats, dominant with blanks", labelsBin(0, 1, std::nullopt, level(0.1), " Remote \n"), "remote"},
      {"no stats, other word", labelsBin(0, 1, level(0.1), std::nullopt, "speech"), "silence"},
      {"echo of the remote side", labelsBin(0, 1, echo(0.002, 0.5), level(0.01)), "remote"},
      // Without a correlation the same bin is locally active, and the levels are near: overlap.
      {"no correlation", labelsBin(0, 1, echo(0.002, std::nullopt), level(0.0034)), "overlap"},
      {"no correlation, louder remote", labelsBin(0, 1, echo(0.002, std::nullopt), level(0.01)), "remote"},
      {"cancelled level below the floor beats the flag", labelsBin(0, 1, echo(0.0017, 0.0, true), flag(false)),
       "silence"},
      {"tool recorder flags", labelsBin(0, 1, flag(true), flag(false)), "local"},
      {"tool recorder level without flag", labelsBin(0, 1, level(0.02), Stats{}), "local"},
      {"active with no levels against an active remote", labelsBin(0, 1, flag(true), flag(true)), "remote"},
      {"local clearly louder", labelsBin(0, 1, level(0.2), level(0.1)), "local"},
      {"similar levels", labelsBin(0, 1, level(0.1), level(0.15)), "overlap"},
      {"peak stands in for rms",
       labelsBin(0, 1, Stats{std::nullopt, 0.5, std::nullopt, std::nullopt, std::nullopt}, level(0)), "local"},
      {"neither active falls back to dominant", labelsBin(0, 1, flag(false), flag(false), "overlap"), "overlap"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChannelActivityClassifier::binClass(c.bin), c.expected) << c.name;
}

TEST(ChannelActivityTest, SpansVoteByOverlapAndFallBackToTheNearestBin) {
  const std::vector<Bin> split = {localBin(0, 1), remoteBin(1, 2), labelsBin(2, 3, level(0.1), level(0.15))};
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(0.5, 1.5, split), "local");  // tie: local first
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(1.5, 2.5, split),
            "remote");  // tie: remote before overlap
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(2.2, 2.9, split), "overlap");
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(-4, -3, split), "local");  // read as 0 to 0.25
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(std::nan(""), 0.1, split), "local");
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(1, 1, {}), std::nullopt);

  // Only silent bins under the span: the bin whose start is nearest decides.
  const std::vector<Bin> quiet = {silentBin(0, 1), localBin(1, 2)};
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(0.6, 0.7, quiet), "local");
  // In a gap: 1.5 s away still counts, 1.6 s does not.
  const std::vector<Bin> gap = {remoteBin(0, 1), remoteBin(10, 11)};
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(2.5, 2.6, gap), "remote");
  EXPECT_EQ(ChannelActivityClassifier::channelSpeakerKey(2.6, 2.7, gap), std::nullopt);
}

TEST(ChannelActivityTest, FilesWithAListedKeyOfTheWrongTypeAreUnusable) {
  using File = ChannelActivityFile;
  EXPECT_TRUE(File::decode(Json::parse(R"({"containsAudio": false, "bins": [], "extra": 1})")).has_value());
  EXPECT_TRUE(
      File::decode(
          Json::parse(R"({"bins": [{"start": 0, "end": 1, "index": "x", "local": {"samples": "y"}}]})"))
          .has_value());
  for (const char* text :
       {R"({"containsAudio": "no", "bins": []})", R"({"containsAudio": false})",
        R"({"bins": [{"start": 0}]})", R"({"bins": [{"start": 0, "end": 1, "dominant": 3}]})",
        R"({"bins": [{"start": 0, "end": 1, "local": {"active": 1}}]})", R"([])"}) {
    EXPECT_FALSE(File::decode(Json::parse(text)).has_value()) << text;
  }
  using Voices = VoiceDiarizationFile;
  EXPECT_TRUE(
      Voices::decode(Json::parse(R"({"segments": [{"start": 0, "end": 1, "clusterId": 2.0}]})")).has_value());
  EXPECT_FALSE(
      Voices::decode(Json::parse(R"({"segments": [{"start": 0, "end": 1, "clusterId": 2.5}]})")).has_value());
  EXPECT_FALSE(Voices::decode(Json::parse(R"({"segments": [{"start": 0, "end": 1}]})")).has_value());
  using Speakers = CallSpeakerFile;
  EXPECT_FALSE(Speakers::decode(Json::parse(R"({"samples": [{"t": 1, "participants": [1]}]})")).has_value());
  EXPECT_TRUE(Speakers::decode(Json::parse(R"({"samples": [{"t": 1, "activeSpeaker": null}]})")).has_value());
}

// ---- Labels ----

using Inputs = ChannelSpeakerLabels::Inputs;
using Sample = CallSpeakerFile::Sample;
using Segment = VoiceDiarizationFile::Segment;

Sample labelsSample(double t, std::optional<std::string> speaker, std::optional<bool> unlisted = std::nullopt) {
  return Sample{t, std::move(speaker), std::nullopt, unlisted, std::nullopt, std::nullopt};
}

CallSpeakerFile speakers(std::vector<std::string> participants, std::vector<Sample> samples,
                         std::optional<std::string> localName = std::nullopt) {
  CallSpeakerFile file;
  file.containsAudio = false;
  file.localParticipantName = std::move(localName);
  file.participants = std::move(participants);
  file.samples = std::move(samples);
  return file;
}

VoiceDiarizationFile voices(std::vector<Segment> segments) {
  VoiceDiarizationFile file;
  file.containsAudio = false;
  file.segments = std::move(segments);
  return file;
}

Inputs remoteCall(double seconds = 60) {
  Inputs inputs;
  inputs.bins = {remoteBin(0, seconds)};
  return inputs;
}

TEST(ChannelSpeakerLabelsTest, OneOnOneCallsNameTheOtherPersonWhenTheWindowHasNoMajority) {
  auto inputs = remoteCall();
  inputs.speakers = speakers({"Dana Wu"}, {labelsSample(0, std::nullopt)});
  inputs.voices = voices({{0, 10, 4}});
  const auto context = ChannelSpeakerLabels::make(inputs);
  EXPECT_EQ(context.labelForSegment(1, 3), "Dana Wu");
  // No cluster is named from the window; the single cluster is numbered.
  EXPECT_NE(context.headerMarkdown.find("**Detected remote voices:** Remote 1 (from"), std::string::npos);

  // An unlisted remote participant ends the one-on-one reading.
  inputs.speakers = speakers({"Dana Wu"}, {labelsSample(0, std::nullopt, true)});
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(1, 3), "Remote 1");
}

TEST(ChannelSpeakerLabelsTest, ClustersTakeACallWindowNameOnlyWithEnoughSpeechAndShare) {
  struct Case {
    const char* name;
    double clusterSeconds;
    const char* expected;
  };
  // Ben speaks throughout in the window; the cluster lasts 1.4 s or 1.5 s.
  for (const auto& c : std::vector<Case>{{"1.4 s", 1.4, "Remote 1"}, {"1.5 s", 1.5, "Ben"}}) {
    auto inputs = remoteCall();
    inputs.speakers = speakers({"Ben", "Cleo"}, {labelsSample(0, "Ben"), labelsSample(1.5, "Ben"), labelsSample(3, "Ben")});
    inputs.voices = voices({{1.0, 1.0 + c.clusterSeconds, 1}});
    const auto context = ChannelSpeakerLabels::make(inputs);
    EXPECT_NE(
        context.headerMarkdown.find(std::string("**Detected remote voices:** ") + c.expected + " (from"),
        std::string::npos)
        << c.name;
    // Either way the segment itself carries the window's majority.
    EXPECT_EQ(context.labelForSegment(1.0, 1.2), "Ben") << c.name;
  }
}

TEST(ChannelSpeakerLabelsTest, AClusterNameGoesToTheFirstClusterAndNamedClustersKeepIt) {
  auto inputs = remoteCall();
  inputs.speakers =
      speakers({"Ben", "Cleo"}, {labelsSample(0, "Ben"), labelsSample(2, "Ben"), labelsSample(4, "Ben"), labelsSample(6, "Ben"),
                                 labelsSample(8, "Cleo"), labelsSample(10, "Cleo"), labelsSample(12, "Cleo")});
  // Clusters 5 (0–4 s) and 3 (4.5–7 s) are both voted "Ben"; cluster 9 (8–13 s) is "Cleo".
  inputs.voices = voices({{8, 13, 9}, {4.5, 7, 3}, {0, 4, 5}});
  const auto context = ChannelSpeakerLabels::make(inputs);
  EXPECT_EQ(context.labelForSegment(0.5, 3.5), "Ben");
  // The second "Ben" cluster is numbered, but its segments take the window's majority.
  EXPECT_EQ(context.labelForSegment(4.6, 6.0), "Ben");
  EXPECT_EQ(context.labelForSegment(8.5, 12), "Cleo");
  EXPECT_NE(context.headerMarkdown.find("**Detected remote voices:** Ben, Cleo, Remote 1 (from"),
            std::string::npos)
      << context.headerMarkdown;

  // A named cluster keeps its name even while the window shows someone else.
  inputs.speakers->samples.push_back(labelsSample(1, "Cleo"));
  inputs.speakers->samples.push_back(labelsSample(1.1, "Ben"));
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(0.2, 0.9), "Ben");
}

TEST(ChannelSpeakerLabelsTest, RemoteSpeechWithoutClusterOrMajorityIsRemote) {
  auto inputs = remoteCall();
  inputs.speakers =
      speakers({"Ben", "Cleo"}, {labelsSample(0, "Ben"), labelsSample(1.2, "Cleo"), labelsSample(1.9, std::nullopt)});
  inputs.voices = voices({{0.0, 0.1, 1}});
  // 0.05 s of the cluster under the span is below 0.15 s; in the window Cleo has 0.7 of 1.45 s.
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(0.05, 1.5), "Remote");
  // A sample followed by a long silence holds 2 s only: at 5 s nothing is shown any more.
  inputs.speakers = speakers({"Ben", "Cleo"}, {labelsSample(0, "Ben"), labelsSample(30, "Cleo")});
  inputs.voices.reset();
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(0.1, 0.5), "Ben");
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(5, 6), "Remote");
}

TEST(ChannelSpeakerLabelsTest, TheLocalUserIsNeverARemoteName) {
  auto inputs = remoteCall();
  inputs.localSpeaker = SpeakerAttribution::LocalSpeaker{"Ana Lopez", "ana@example.com"};
  inputs.speakers = speakers({"ANA LOPEZ", "Ben", "Cleo"},
                             {labelsSample(0, "ana lopez"), labelsSample(1, "Ben"), labelsSample(1.6, "ana lopez")});
  // Ana shows for 0.65 s of the 1.25-s window and counts for no name; Ben's 0.6 s is no majority.
  EXPECT_EQ(ChannelSpeakerLabels::make(inputs).labelForSegment(0, 1.25), "Remote");

  // A local name of only white space labels local speech "Local".
  auto local = remoteCall();
  local.bins = {localBin(0, 5)};
  local.localSpeaker = SpeakerAttribution::LocalSpeaker{"  ", "ana@example.com"};
  EXPECT_EQ(ChannelSpeakerLabels::make(local).labelForSegment(1, 2), "Local");
}

}  // namespace
}  // namespace murmelvane
