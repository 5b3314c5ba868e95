// label: unit
// The voice diarization document: built from engine segments, strict decoding, the file the
// command-line transcription reads, atomic saving.
#include <gtest/gtest.h>

#include <fstream>

#include "core/speakers/VoiceDiarizationDocument.h"
#include "core/transcription/ChannelFileFields.h"
#include "core/transcription/VoiceDiarizationFile.h"
#include "platform/TempDir.h"

namespace murmelvane {
namespace {

using Engine = VoiceDiarizationDocument::EngineSegment;

VoiceDiarizationDocument sample() {
  return VoiceDiarizationDocument::fromEngine(
      {{{3}, 0.5f, 2.0f}, {{7}, 2.5f, 4.0f}}, 2, 160000, 1.234, 0.456, "murmelvane/voice-clusters",
      std::chrono::system_clock::time_point(std::chrono::seconds(1741944413)));
}

TEST(VoiceDiarizationDocument, KeepsOnlyCleanFiniteSegmentsOfOneVoice) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto d =
      VoiceDiarizationDocument::fromEngine({{{1}, -0.3f, 1.2f},
                                            {{2}, 5.0f, 5.0f},
                                            {{}, 1.0f, 2.0f},
                                            {{1, 2}, 2.0f, 3.0f},
                                            {{4}, nan, 3.0f},
                                            {{4}, 6.0f, 7.5f}},
                                           0, 160100, 0, 0, "repo", std::chrono::system_clock::now());
  ASSERT_EQ(d.segments.size(), 2u);
  EXPECT_EQ(d.segments[0], (VoiceDiarizationSegment{0.0, 1.2f, 1}));
  EXPECT_EQ(d.segments[1], (VoiceDiarizationSegment{6.0, 7.5, 4}));
  EXPECT_EQ(d.speakerCount, 2);
  EXPECT_DOUBLE_EQ(d.audioDurationSeconds, 10.01);
  EXPECT_FALSE(d.containsAudio);
  EXPECT_EQ(d.version, 1);

  const auto s = sample();
  EXPECT_EQ(s.generatedAtISO, "2025-03-14T09:26:53Z");
  EXPECT_DOUBLE_EQ(s.audioDurationSeconds, 10.0);
  EXPECT_DOUBLE_EQ(s.maskedLocalSeconds, 1.23);
  EXPECT_DOUBLE_EQ(s.processingSeconds, 0.46);
  // The engine's count wins when larger, the distinct clusters when they are more.
  EXPECT_EQ(
      VoiceDiarizationDocument::fromEngine({{{1}, 0, 1}, {{2}, 1, 2}}, 3, 1, 0, 0, "r", {}).speakerCount, 3);
  EXPECT_EQ(VoiceDiarizationDocument::fromEngine({{{1}, 0, 1}, {{2}, 1, 2}, {{5}, 2, 3}}, 2, 1, 0, 0, "r", {})
                .speakerCount,
            3);
}

TEST(VoiceDiarizationDocument, SavesAtomicallyAndReadsBackAndTheToolReadsTheSameFile) {
  platform::TempDir dir;
  const auto session = dir.path() / "session";
  std::filesystem::create_directories(session);
  const auto path = sample().save(session);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, session / ".channels/voice-diarization.json");
  const auto back = VoiceDiarizationDocument::load(session);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
  EXPECT_TRUE(back->isUsable());

  const auto tool = ChannelFileFields::read<VoiceDiarizationFile>(*path);
  ASSERT_TRUE(tool.record);
  EXPECT_EQ(tool.record->speakerCount, 2);
  ASSERT_EQ(tool.record->segments.size(), 2u);
  EXPECT_EQ(tool.record->segments[1].clusterId, 7);

  // A second save replaces the whole file; no temporary file is left beside it.
  auto other = sample();
  other.segments.resize(1);
  ASSERT_TRUE(other.save(session));
  EXPECT_EQ(VoiceDiarizationDocument::load(session)->segments.size(), 1u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(session / ".channels")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(VoiceDiarizationDocument, RefusesDocumentsMissingAKeyOrOfTheWrongType) {
  const auto good = sample().json();
  EXPECT_TRUE(VoiceDiarizationDocument::decode(good));
  for (const char* key : {"version", "containsAudio", "generatedAtISO", "modelRepo", "speakerCount",
                          "audioDurationSeconds", "maskedLocalSeconds", "processingSeconds", "segments"}) {
    auto json = good;
    json.erase(key);
    EXPECT_FALSE(VoiceDiarizationDocument::decode(json)) << key;
    json = good;
    json[key] = platform::Json::array({1});
    EXPECT_FALSE(VoiceDiarizationDocument::decode(json)) << key;
  }
  for (const char* key : {"start", "end", "clusterId"}) {
    auto json = good;
    json["segments"][0].erase(key);
    EXPECT_FALSE(VoiceDiarizationDocument::decode(json)) << key;
  }
  auto audio = good;
  audio["containsAudio"] = true;
  EXPECT_FALSE(VoiceDiarizationDocument::decode(audio)->isUsable());
  auto empty = good;
  empty["segments"] = platform::Json::array();
  EXPECT_FALSE(VoiceDiarizationDocument::decode(empty)->isUsable());

  platform::TempDir dir;
  std::filesystem::create_directories(dir.path() / ".channels");
  std::ofstream(dir.path() / ".channels/voice-diarization.json") << "{\"version\": 1";
  EXPECT_FALSE(VoiceDiarizationDocument::load(dir.path()));
  EXPECT_FALSE(VoiceDiarizationDocument::load(dir.path() / "missing"));
}

TEST(VoiceDiarizationDocument, ASaveThatCannotWriteReturnsNothing) {
  platform::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(sample().save(dir.path() / "file"));  // the session "folder" is a file
}

}  // namespace
}  // namespace murmelvane
