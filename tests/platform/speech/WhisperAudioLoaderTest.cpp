// Audio for Whisper: WAV files of the encodings recorders write, mixed to mono and resampled to
// 16 kHz, stretches of them, and other formats through a real ffmpeg.
// label: integration
#include "platform/speech/WhisperAudioLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <string>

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

// A RIFF/WAVE file with a format chunk as given (block align as declared) and `dataBytes` of silence.
std::string forgedWav(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      std::uint16_t blockAlign, std::size_t dataBytes) {
  auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  std::string body = "WAVEfmt ";
  put(body, 16, 4);
  put(body, code, 2);
  put(body, channels, 2);
  put(body, rate, 4);
  put(body, static_cast<std::uint64_t>(rate) * blockAlign, 4);
  put(body, blockAlign, 2);
  put(body, bits, 2);
  body += "data";
  put(body, dataBytes, 4);
  body += std::string(dataBytes, '\0');
  std::string file = "RIFF";
  put(file, body.size(), 4);
  return file + body;
}

// Headers once sized the reader's buffers: 65,535 channels of 64-bit samples asked for 2 GB, a
// forged frame size for hundreds of megabytes. Each now fails before any such allocation.
TEST(WhisperAudioLoaderTest, ForgedHeadersAreRefusedBeforeTheyCostMemory) {
  TempDir folder;
  struct Case {
    const char* name;
    std::string bytes;
    bool implausibleHeader;  // else only the frame layout is refused, the duration stays readable
  };
  const Case cases[] = {
      {"65535 float64 channels", forgedWav(3, 65535, 16000, 64, 0xFFF8, 65535u * 8), true},
      {"65535 pcm16 channels", forgedWav(1, 65535, 16000, 16, 0xFFFE, 65535u * 2), true},
      {"one sample a second", forgedWav(1, 1, 1, 16, 2, 64), true},
      {"a mono frame of 65535 bytes", forgedWav(1, 1, 16000, 16, 0xFFFF, 65535u * 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / "recording.wav";
    testing::writeFile(path, c.bytes);
    EXPECT_THROW(WhisperAudioLoader::load(path), WhisperAudioError);
    EXPECT_EQ(WhisperAudioLoader::durationSeconds(path).has_value(), !c.implausibleHeader);
  }
}

TEST(WhisperAudioLoaderTest, OnlyARegularFileOfTheSessionIsRead) {
  TempDir folder;
  const fs::path real = folder.path() / "elsewhere.wav";
  testing::writeWav(real, testing::tone(0.5, 0.5f), 16000);
  fs::create_symlink(real, folder.path() / "recording.wav");
  ASSERT_EQ(::mkfifo((folder.path() / "recording.m4a").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder.path() / "channels.wav");
  for (const char* name : {"recording.wav", "recording.m4a", "channels.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WhisperAudioLoader::load(folder.path() / name), WhisperAudioError);
    EXPECT_FALSE(WhisperAudioLoader::durationSeconds(folder.path() / name).has_value());
  }
  EXPECT_NEAR(static_cast<double>(WhisperAudioLoader::load(real).size()), 8000.0, 40.0);
}

}  // namespace
}  // namespace murmelvane::platform
