// label: unit
// The speaker-attribution report: counting labelled parts, the voice-diarizer status, the file's
// keys (sorted, absent values left out) and a failed write.
#include <gtest/gtest.h>

#include <fstream>

#include "core/speakers/CallSpeakerAttributionReport.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

TEST(CallSpeakerAttributionReport, CountsLabelledPartsBySortOfLabel) {
  CallSpeakerAttributionReport r;
  r.localSpeakerName = "Dana Reyes";
  r.countSegments(
      {{"Local", "Ana Lima"}, {"Remote"}, {std::nullopt}, {"Dana Reyes"}, {"Overlap"}, {"Remote 2"}, {}});
  EXPECT_EQ(r.totalSegments, 7);
  EXPECT_EQ(r.wordSplitSegments, 1);
  EXPECT_EQ(r.localSegments, 2);  // "Local" and the local speaker's own name
  EXPECT_EQ(r.overlapSegments, 1);
  EXPECT_EQ(r.remoteSegmentsFallbackGeneric, 1);
  EXPECT_EQ(r.remoteSegmentsNamed, 2);
  EXPECT_EQ(r.remoteSegmentsTotal, 3);
  EXPECT_EQ(r.unlabeledSegments, 1);
  EXPECT_EQ(r.namedSpeakerSegmentCounts,
            (std::map<std::string, std::int64_t>{{"Ana Lima", 1}, {"Remote 2", 1}}));
  EXPECT_EQ(r.totalSegments,
            r.localSegments + r.overlapSegments + r.remoteSegmentsTotal + r.unlabeledSegments);
}

TEST(CallSpeakerAttributionReport, VoiceDiarizerStatusInItsOrder) {
  using R = CallSpeakerAttributionReport;
  EXPECT_EQ(R::voiceDiarizerStatusFor(true, false, false, true), "used");
  EXPECT_EQ(R::voiceDiarizerStatusFor(false, false, true, false), "model_not_downloaded");
  EXPECT_EQ(R::voiceDiarizerStatusFor(false, true, false, true), "disabled");
  EXPECT_EQ(R::voiceDiarizerStatusFor(false, true, true, true), "skipped_one_on_one");
  EXPECT_EQ(R::voiceDiarizerStatusFor(false, true, true, false), "skipped");
}

TEST(CallSpeakerAttributionReport, WritesSortedKeysLeavesAbsentValuesOutAndReadsBack) {
  platform::TempDir dir;
  CallSpeakerAttributionReport r;
  r.generatedAtISO = "2026-12-14T08:44:41Z";
  r.countSegments({{"Local"}, {"Zed", "Ana"}});
  r.voiceDiarizerStatus = "skipped";
  ChannelDiarizerCalibration c;
  c.binCount = 3;
  r.diarizationCalibration = c;
  ASSERT_TRUE(r.save(dir.path()));
  std::ifstream in(dir.path() / ".channels/speaker-attribution.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(text.find("\"platform\""), std::string::npos);
  EXPECT_LT(text.find("\"Ana\""), text.find("\"Zed\""));
  EXPECT_LT(text.find("\"appliedBleedGain\""), text.find("\"binCount\""));
  EXPECT_LT(text.find("\"calendarRemoteParticipants\""), text.find("\"diarizationCalibration\""));
  const auto back = CallSpeakerAttributionReport::decode(platform::Json::parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, r);

  auto json = r.json();
  json.erase("totalSegments");
  EXPECT_FALSE(CallSpeakerAttributionReport::decode(json));
  json = r.json();
  json.erase("voiceDiarizerStatus");
  json.erase("diarizationCalibration");
  EXPECT_TRUE(CallSpeakerAttributionReport::decode(json));
}

TEST(CallSpeakerAttributionReport, AFailedWriteReturnsFalse) {
  platform::TempDir dir;
  CallSpeakerAttributionReport r;
  // The target's place is taken by a folder: the write fails and the folder stays as it was.
  std::filesystem::create_directories(dir.path() / ".channels/speaker-attribution.json/inner");
  EXPECT_FALSE(r.save(dir.path()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".channels/speaker-attribution.json/inner"));
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(r.save(dir.path() / "file"));  // the session "folder" is a file
}

}  // namespace
}  // namespace murmelvane
