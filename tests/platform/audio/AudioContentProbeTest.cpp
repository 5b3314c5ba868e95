// The audible-audio probe on generated files: silence read to the end, speech found early, the
// shorter last block, one loud channel of two, a limit of 0, damaged and compressed files.
// label: integration
#include <gtest/gtest.h>

#include <vector>

#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/AudioContentProbe.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

class AudioContentProbeTest : public ::testing::Test {
 protected:
  fs::path wav(const std::string& name, const std::vector<float>& samples, int rate = 16000,
               int channels = 1) {
    const fs::path path = folder_.path() / name;
    testing::writeWav(path, samples, rate, channels);
    return path;
  }
  TempDir folder_;
};

TEST_F(AudioContentProbeTest, SilenceIsReadToTheEndAndTheLastBlockCountsItsLength) {
  const auto result = AudioContentProbe::scan(wav("silent.wav", testing::silence(3.5)), 5);
  EXPECT_DOUBLE_EQ(result.audibleSeconds, 0);
  EXPECT_DOUBLE_EQ(result.scannedSeconds, 3.5);
  const auto empty = AudioContentProbe::scan(wav("empty.wav", {}), 5);
  EXPECT_DOUBLE_EQ(empty.scannedSeconds, 0);
}

TEST_F(AudioContentProbeTest, StopsAsSoonAsEnoughIsAudible) {
  auto samples = testing::tone(3, 0.1f);
  testing::append(samples, testing::silence(5));
  const auto result = AudioContentProbe::scan(wav("speech.wav", samples), 2);
  EXPECT_DOUBLE_EQ(result.audibleSeconds, 2);
  EXPECT_DOUBLE_EQ(result.scannedSeconds, 2);
  const auto first = AudioContentProbe::scan(wav("speech2.wav", samples), 0);
  EXPECT_DOUBLE_EQ(first.audibleSeconds, 1);  // a limit of 0 stops after the first audible block
}

TEST_F(AudioContentProbeTest, QuietSoundBelowTheRecordersThresholdsStillCounts) {
  // A peak of 0.0017: audible here (0.0015), not to the recorder (0.002).
  const auto result = AudioContentProbe::scan(wav("quiet.wav", testing::tone(2, 0.0017f)), 10);
  EXPECT_DOUBLE_EQ(result.audibleSeconds, 2);
  const auto below = AudioContentProbe::scan(wav("quieter.wav", testing::tone(2, 0.0003f)), 10);
  EXPECT_DOUBLE_EQ(below.audibleSeconds, 0);
}

TEST_F(AudioContentProbeTest, OneLoudChannelOfTwoDecides) {
  std::vector<float> stereo;
  const auto loud = testing::tone(2, 0.2f, 440, 48000);
  for (float sample : loud) {
    stereo.push_back(0.0f);
    stereo.push_back(sample);
  }
  const auto result = AudioContentProbe::scan(wav("stereo.wav", stereo, 48000, 2), 10);
  EXPECT_DOUBLE_EQ(result.audibleSeconds, 2);
  EXPECT_DOUBLE_EQ(result.scannedSeconds, 2);
}

TEST_F(AudioContentProbeTest, CompressedAudioGoesThroughFfmpeg) {
  const fs::path source = wav("source.wav", [] {
    auto samples = testing::silence(2);
    testing::append(samples, testing::tone(6, 0.3f));
    return samples;
  }());
  const fs::path m4a = folder_.path() / "recording.m4a";
  ProcessOptions options;
  options.executable = "ffmpeg";
  options.arguments = {
      "-nostdin", "-v", "error", "-i", "file:" + source.string(), "-c:a", "aac", "file:" + m4a.string()};
  ASSERT_TRUE(Process::run(options).succeeded());
  const auto result = AudioContentProbe::scan(m4a, 3);
  EXPECT_DOUBLE_EQ(result.audibleSeconds, 3);
  EXPECT_NEAR(result.scannedSeconds, 5, 1.01);  // two silent seconds, then speech (codec delay aside)
}

TEST_F(AudioContentProbeTest, UnreadableFilesThrowInsteadOfAnswering) {
  EXPECT_THROW(AudioContentProbe::scan(folder_.path() / "missing.wav", 5), AudioContentProbeError);
  testing::writeFile(folder_.path() / "notes.m4a", "not audio at all");
  EXPECT_THROW(AudioContentProbe::scan(folder_.path() / "notes.m4a", 5), AudioContentProbeError);
  testing::writeFile(folder_.path() / "broken.wav", std::string("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20));
  EXPECT_THROW(AudioContentProbe::scan(folder_.path() / "broken.wav", 5), Error);
}

}  // namespace
}  // namespace murmelvane::platform
