// label: integration
// The checks around processing on real files: the WAV header repair by extension in any case, the
// one-second audible threshold, an unreadable file counted as audible, and the removal of the
// transcription WAV that never removes the only copy of the audio.
#include "app/pipeline/RecordingChecks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/TempDir.h"
#include "support/TestAudio.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

// A WAV whose header declares less audio than the file holds, as after a crash.
void writeCutWav(const fs::path& path) {
  testing::writeWav(path, testing::tone(1, 0.2f), 16000);
  std::ofstream(path, std::ios::app | std::ios::binary) << std::string(3200, '\0');
}

struct Event {
  fs::path folder;
  std::string kind;
  std::string detail;
};

TEST(RecordingChecksTest, OnlyWavFilesInAnyCaseHaveTheirHeaderRepaired) {
  platform::TempDir folder;
  std::vector<Event> events;
  const RecordingChecks::CaptureEventSink sink = [&](const fs::path& where, const std::string& kind,
                                                     const std::string& detail,
                                                     const std::map<std::string, std::string>& fields) {
    events.push_back({where, kind, detail});
    EXPECT_TRUE(fields.count("dataSizeAfter")) << "the repair's figures go with the event";
  };
  const fs::path upper = folder.path() / "RECORDING.WAV";
  writeCutWav(upper);
  RecordingChecks::repairWAVHeaderIfNeeded(upper, sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "wav-repaired");
  EXPECT_EQ(events[0].detail, "Rewrote the WAV header from the file size before processing.");
  EXPECT_EQ(events[0].folder, folder.path());

  RecordingChecks::repairWAVHeaderIfNeeded(upper, sink);  // already right: nothing recorded
  EXPECT_EQ(events.size(), 1u);

  const fs::path other = folder.path() / "recording.m4a";
  writeCutWav(other);
  const auto before = platform::AtomicFile::read(other, platform::RegularFile::Links::refuse, 1 << 20);
  RecordingChecks::repairWAVHeaderIfNeeded(other, sink);
  EXPECT_EQ(platform::AtomicFile::read(other, platform::RegularFile::Links::refuse, 1 << 20), before);
  EXPECT_EQ(events.size(), 1u);
}

TEST(RecordingChecksTest, LessThanOneAudibleSecondIsSilentAndAnUnreadableFileIsNot) {
  platform::TempDir folder;
  const auto file = [&](const std::string& name, const std::vector<float>& samples) {
    testing::writeWav(folder.path() / name, samples, 16000);
    return folder.path() / name;
  };
  EXPECT_TRUE(RecordingChecks::recordingHasNoAudibleAudio(file("short.wav", testing::tone(0.9, 0.2f))));
  EXPECT_FALSE(RecordingChecks::recordingHasNoAudibleAudio(file("second.wav", testing::tone(1.0, 0.2f))));
  EXPECT_TRUE(RecordingChecks::recordingHasNoAudibleAudio(file("silent.wav", testing::silence(8))));
  platform::AtomicFile::write(folder.path() / "broken.wav", "not audio at all");
  EXPECT_FALSE(RecordingChecks::recordingHasNoAudibleAudio(folder.path() / "broken.wav"));
}

TEST(RecordingChecksTest, TheTranscriptionWavGoesOnlyWhenTheKeptAudioExists) {
  platform::TempDir folder;
  const fs::path wav = folder.path() / "recording.wav";
  const fs::path m4a = folder.path() / "recording.m4a";
  platform::AtomicFile::write(wav, "wav");
  RecordingChecks::removeTemporaryWAV(wav, wav);
  RecordingChecks::removeTemporaryWAV(wav, m4a);  // no M4A: the WAV is the only copy
  EXPECT_TRUE(fs::exists(wav));
  platform::AtomicFile::write(m4a, "m4a");
  RecordingChecks::removeTemporaryWAV(m4a, wav);  // not a WAV
  EXPECT_TRUE(fs::exists(m4a));
  RecordingChecks::removeTemporaryWAV(wav, m4a);
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_TRUE(fs::exists(m4a));
}

TEST(RecordingChecksTest, AStoppedRecordingsRoadAndAnUnreadableSizeNeverMeansTooShort) {
  platform::TempDir folder;
  const fs::path wav = folder.path() / "recording.wav";
  testing::writeWav(wav, testing::tone(3, 0.2f), 16000);
  using HandOff = RecordingChecks::HandOff;
  EXPECT_EQ(RecordingChecks::handOff(100, 9.9, 100, wav), HandOff::failedCapture);
  EXPECT_EQ(RecordingChecks::handOff(1000, 29.9, 1000, wav), HandOff::failedCapture);
  EXPECT_EQ(RecordingChecks::handOff(9.9, 0, 9.9, wav), HandOff::fullProcessing);
  EXPECT_EQ(RecordingChecks::handOff(100, 10, 100, wav), HandOff::fullProcessing);
  EXPECT_EQ(RecordingChecks::handOff(std::nullopt, std::nullopt, 2.9, wav), HandOff::audioOnly);

  platform::AtomicFile::write(folder.path() / "tiny.wav", std::string(4096, '\0'));
  EXPECT_TRUE(RecordingChecks::recordingFileIsEmpty(folder.path() / "tiny.wav"));
  EXPECT_EQ(RecordingChecks::handOff(std::nullopt, std::nullopt, 60, folder.path() / "tiny.wav"),
            HandOff::audioOnly);
  // A file whose size cannot be read (here: gone) is processed and fails there with its own error.
  EXPECT_FALSE(RecordingChecks::recordingFileIsEmpty(folder.path() / "missing.wav"));
  EXPECT_EQ(RecordingChecks::handOff(std::nullopt, std::nullopt, 60, folder.path() / "missing.wav"),
            HandOff::fullProcessing);
}

}  // namespace
}  // namespace murmelvane::app
