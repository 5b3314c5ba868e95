// Channel activity: blocks split at bin boundaries, bins accumulated for both sides, echo figures,
// the live summary, dominance in both file forms, snapshots that do not change afterwards, and the
// written documents.
#include <gtest/gtest.h>

#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "platform/audio/ChannelActivity.h"
#include "platform/audio/ChannelActivityDocument.h"

namespace murmelvane::platform {
namespace {

const TimePoint activityOrigin{std::chrono::seconds(1'800'000'000)};

ChannelActivityStats stats(double rms, double peak, std::int64_t samples = 4000) {
  ChannelActivityStats s;
  s.samples = samples;
  s.sumSquares = rms * rms * static_cast<double>(samples);
  s.peak = peak;
  return s;
}

TEST(ChannelActivityTest, BlocksSplitAtBinBoundaries) {
  const std::vector<std::int16_t> block(1365, 16384);
  const auto pieces = ChannelActivity::contributions(3000, 4000, block);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].offset, 0u);
  EXPECT_EQ(pieces[0].samples, 1000u);
  EXPECT_EQ(pieces[1].offset, 1000u);
  EXPECT_EQ(pieces[1].samples, 365u);
  EXPECT_DOUBLE_EQ(pieces[0].peak, 0.5);
  EXPECT_DOUBLE_EQ(pieces[0].sumSquares, 250.0);
  EXPECT_TRUE(ChannelActivity::contributions(0, 4000, {}).empty());
  // The tool's one-second bins: 1366 samples from 15000 put 1000 into bin 0 and 366 into bin 1.
  const auto tool = ChannelActivity::contributions(15000, 16000, std::vector<std::int16_t>(1366, 1));
  EXPECT_EQ(tool[0].samples, 1000u);
  EXPECT_EQ(tool[1].samples, 366u);
}

TEST(ChannelActivityTest, ElevenHundredMillisecondsOfMicrophoneGiveFiveBins) {
  ChannelActivity activity(4000);
  const std::vector<std::int16_t> block(1600, 100);
  for (int i = 0; i < 11; ++i) {
    const auto local = activity.contributions(block);
    const auto remote = activity.contributions(std::vector<std::int16_t>(1600, 0));
    activity.accumulate(&local, &remote, block.size());
  }
  EXPECT_EQ(activity.cursor(), 17600);
  ASSERT_EQ(activity.binCount(), 5u);
  const auto snapshot = activity.snapshot();
  EXPECT_EQ(snapshot[4].local.samples, 1600);
  EXPECT_EQ(snapshot[4].remote.samples, 1600);
  EXPECT_EQ(snapshot[4].startSample, 16000);
  EXPECT_EQ(snapshot[4].endSample, 20000);
  EXPECT_EQ(snapshot.totalSamples(), 17600);
}

TEST(ChannelActivityTest, SnapshotsStayAsTheyWereTaken) {
  ChannelActivity activity(4000);
  std::vector<ChannelActivityContribution> piece{{0, 1.0, 0.5, 4000}};
  for (int i = 0; i < 600; ++i) activity.accumulate(&piece, nullptr, 4000);  // more than one chunk of bins
  const auto before = activity.snapshot();
  activity.accumulate(&piece, &piece, 4000);
  activity.applyEchoEstimate(599, 0.2, 0.9);
  activity.applyEchoEstimate(10'000, 0.2, 0.9);  // no such bin: ignored
  const auto after = activity.snapshot();
  EXPECT_EQ(before.size(), 600u);
  EXPECT_FALSE(before[599].local.echoResidualRatio);
  EXPECT_EQ(before[599].remote.samples, 0);
  EXPECT_EQ(after.size(), 601u);
  EXPECT_EQ(after[599].local.echoResidualRatio, 0.2);
  EXPECT_EQ(after[600].remote.samples, 4000);
  activity.reset();
  EXPECT_EQ(activity.binCount(), 0u);
  EXPECT_EQ(activity.liveActivity(), LiveAudioChannelActivity::unknown);
}

TEST(ChannelActivityTest, LiveActivityOfTheLastBins) {
  struct Case {
    double local, remote;
    LiveAudioChannelActivity expected;
  };
  const Case cases[] = {
      {0.009, 0.01, LiveAudioChannelActivity::both}, {0.004, 0.01, LiveAudioChannelActivity::remote},
      {0.02, 0.01, LiveAudioChannelActivity::local}, {0.0, 0.0, LiveAudioChannelActivity::silence},
      {0.01, 0.0, LiveAudioChannelActivity::local},  {0.008, 0.016, LiveAudioChannelActivity::remote},
  };
  for (const Case& c : cases) {
    ChannelActivity activity(4000);
    const auto local = std::vector<std::int16_t>(4000, static_cast<std::int16_t>(c.local * 32768));
    const auto remote = std::vector<std::int16_t>(4000, static_cast<std::int16_t>(c.remote * 32768));
    for (int i = 0; i < 6; ++i) {
      const auto l = activity.contributions(local);
      const auto r = activity.contributions(remote);
      activity.accumulate(&l, &r, 4000);
    }
    EXPECT_EQ(activity.liveActivity(), c.expected) << c.local << " " << c.remote;
  }
  EXPECT_EQ(liveAudioChannelActivityName(LiveAudioChannelActivity::both), "both");
}

TEST(ChannelActivityDocumentTest, DominanceInBothForms) {
  ChannelActivityBin bin;
  bin.local = stats(0, 0.01, 4000);
  EXPECT_EQ(ChannelActivityDocument::applicationDominance(bin), "local");
  bin.local = stats(0.01, 0.02);
  bin.remote = stats(0.01, 0.02);
  EXPECT_EQ(ChannelActivityDocument::applicationDominance(bin), "overlap");
  bin.local.echoResidualRatio = 0.2;  // echo-cancelled 0.002
  EXPECT_EQ(ChannelActivityDocument::applicationDominance(bin), "remote");
  bin = {};
  EXPECT_EQ(ChannelActivityDocument::applicationDominance(bin), "silence");

  ChannelActivityBin tool;
  tool.local = stats(0.001, 0.003, 16000);  // active through its peak
  EXPECT_EQ(ChannelActivityDocument::toolDominance(tool), "local");
  tool.remote = stats(0.4375, 0.5, 16000);
  tool.local = stats(0.25, 0.5, 16000);
  EXPECT_EQ(ChannelActivityDocument::toolDominance(tool), "remote");  // exactly 1.75 ×
  tool.remote = stats(0.25, 0.5, 16000);
  tool.local = stats(0.4375, 0.5, 16000);
  EXPECT_EQ(ChannelActivityDocument::toolDominance(tool), "local");
  tool.local = stats(0.4, 0.5, 16000);
  EXPECT_EQ(ChannelActivityDocument::toolDominance(tool), "overlap");
}

TEST(ChannelActivityDocumentTest, ApplicationFileIsCompactSortedAndCarriesEchoFigures) {
  ChannelActivity activity(4000);
  const auto local = activity.contributions(std::vector<std::int16_t>(4000, 328));
  activity.accumulate(&local, nullptr, 4000);
  activity.applyEchoEstimate(0, 0.5, 0.123456);
  const Json document = ChannelActivityDocument::application(activity.snapshot(), "recording", activityOrigin);
  EXPECT_EQ(document["version"], 2);
  EXPECT_EQ(document["binSeconds"], 0.25);
  EXPECT_EQ(document["containsAudio"], false);
  EXPECT_EQ(document["totalSamples"], 4000);
  EXPECT_EQ(document["updatedAt"], Dates::iso8601(activityOrigin));
  EXPECT_EQ(document["thresholds"]["dominanceRatio"], 1.75);
  const Json& bin = document["bins"][0];
  EXPECT_EQ(bin["dominant"], "local");
  EXPECT_EQ(bin["start"], 0.0);
  EXPECT_EQ(bin["end"], 0.25);
  EXPECT_EQ(bin["local"]["rms"], 0.01001);
  EXPECT_EQ(bin["local"]["echoCancelledRms"], 0.005005);
  EXPECT_EQ(bin["local"]["echoCorrelation"], 0.1235);
  EXPECT_FALSE(bin["remote"].contains("echoCancelledRms"));
  EXPECT_EQ(bin["remote"]["samples"], 0);

  TempDir folder;
  ChannelActivityDocument::write(folder.path() / "activity.json", document, false);
  const std::string text = AtomicFile::read(folder.path() / "activity.json");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_LT(text.find("\"binSeconds\""), text.find("\"bins\""));
  EXPECT_EQ(JsonFile::parse(text), document);
}

TEST(ChannelActivityDocumentTest, ToolFileHasOneSecondBinsWithoutEcho) {
  ChannelActivity activity(16000);
  const auto local = activity.contributions(std::vector<std::int16_t>(20000, 1000));
  activity.accumulate(&local, nullptr, 20000);
  activity.applyEchoEstimate(0, 0.5, 0.5);
  const Json document = ChannelActivityDocument::tool(activity.snapshot(), "stopped", activityOrigin);
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["binSeconds"], 1);
  EXPECT_EQ(document["privacy"],
            "Derived RMS/peak activity only; this file is not audio and cannot reconstruct speech.");
  ASSERT_EQ(document["bins"].size(), 2u);
  EXPECT_EQ(document["bins"][1]["end"], 2.0);  // the nominal end even though the recording stopped at 1.25 s
  EXPECT_FALSE(document["bins"][0]["local"].contains("echoCancelledRms"));
}

}  // namespace
}  // namespace murmelvane::platform
