// Audio for Whisper: WAV files of the encodings recorders write, mixed to mono and resampled to
// 16 kHz, stretches of them, and other formats through a real ffmpeg.
// label: integration
#include "platform/speech/WhisperAudioLoader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

float rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

TEST(WhisperAudioLoaderTest, WavEncodingsAndLayoutsBecomeSixteenKilohertzMono) {
  TempDir folder;
  struct Case {
    const char* name;
    int rate;
    int channels;
    testing::WavEncoding encoding;
  };
  for (const auto& c : std::vector<Case>{{"16 kHz mono PCM16", 16000, 1, testing::WavEncoding::pcm16},
                                         {"48 kHz stereo PCM24", 48000, 2, testing::WavEncoding::pcm24},
                                         {"44.1 kHz mono float", 44100, 1, testing::WavEncoding::float32}}) {
    SCOPED_TRACE(c.name);
    const auto mono = testing::tone(2.0, 0.5f, 440.0, c.rate);
    std::vector<float> interleaved;
    for (float s : mono) {
      for (int ch = 0; ch < c.channels; ++ch) interleaved.push_back(s);
    }
    const fs::path path = folder.path() / (std::string(c.name) + ".wav");
    testing::writeWav(path, interleaved, c.rate, c.channels, c.encoding);

    const auto samples = WhisperAudioLoader::load(path);
    EXPECT_NEAR(static_cast<double>(samples.size()), 32000.0, 40.0);
    EXPECT_NEAR(rms(samples), 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(*WhisperAudioLoader::durationSeconds(path), 2.0, 1e-3);

    const auto stretch = WhisperAudioLoader::load(path, 0.5, 1.25);
    EXPECT_NEAR(static_cast<double>(stretch.size()), 12000.0, 40.0);
  }
}

TEST(WhisperAudioLoaderTest, OtherFormatsGoThroughFfmpegEvenWithAnAwkwardName) {
  ASSERT_TRUE(Process::findExecutable("ffmpeg").has_value());
  TempDir folder;
  const fs::path wav = folder.path() / "source.wav";
  auto samples = testing::tone(1.0, 0.4f);
  testing::append(samples, testing::silence(2.0));
  testing::writeWav(wav, samples, 16000);
  // A name that ffmpeg would read as an option or a protocol without the "file:" prefix.
  const fs::path m4a = folder.path() / "-i pipe:0 meeting.m4a";
  ProcessOptions convert;
  convert.executable = "ffmpeg";
  convert.arguments = {"-nostdin",   "-loglevel", "error", "-i",
                       wav.string(), "-c:a",      "aac",   "file:" + m4a.string()};
  ASSERT_TRUE(Process::run(convert).succeeded());

  const auto decoded = WhisperAudioLoader::load(m4a);
  EXPECT_NEAR(static_cast<double>(decoded.size()), 48000.0, 2048.0);
  const std::vector<float> head(decoded.begin(), decoded.begin() + 12000);
  const std::vector<float> tail(decoded.end() - 16000, decoded.end());
  EXPECT_GT(rms(head), 0.2f);
  EXPECT_LT(rms(tail), 0.01f);
  EXPECT_NEAR(*WhisperAudioLoader::durationSeconds(m4a), 3.0, 0.1);

  const auto later = WhisperAudioLoader::load(m4a, 1.5, 2.5);
  EXPECT_NEAR(static_cast<double>(later.size()), 16000.0, 1024.0);
  EXPECT_LT(rms(later), 0.01f);
}

TEST(WhisperAudioLoaderTest, UnreadableFilesAreErrors) {
  TempDir folder;
  EXPECT_THROW(WhisperAudioLoader::load(folder.path() / "missing.wav"), WhisperAudioError);
  const fs::path junk = folder.path() / "junk.m4a";
  testing::writeFile(junk, "not audio at all");
  EXPECT_THROW(WhisperAudioLoader::load(junk), WhisperAudioError);
  EXPECT_FALSE(WhisperAudioLoader::durationSeconds(junk).has_value());
  EXPECT_FALSE(WhisperAudioLoader::durationSeconds(folder.path() / "missing.wav").has_value());
}

}  // namespace
}  // namespace murmelvane::platform
