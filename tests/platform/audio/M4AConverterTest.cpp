// M4A conversion with the real ffmpeg, and with fake converters on PATH for the results it must
// refuse: too small, too short, failed. The source is deleted only after a checked result.
// label: integration
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/TempDir.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/RecorderError.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

// The recording's own form: recording.m4a in the source's folder, whatever the source is called.
fs::path convertBeside(const fs::path& source, bool deleteSource) {
  return M4AConverter::convert(source, source.parent_path() / "recording.m4a", deleteSource);
}

std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class M4AConverterTest : public ::testing::Test {
 protected:
  fs::path recording(const std::string& name = "recording.wav", double seconds = 3) {
    const fs::path path = folder_.path() / name;
    testing::writeWav(path, testing::tone(seconds, 0.3f), 16000);
    return path;
  }
  RecorderError::Code failureCode(const fs::path& source) {
    try {
      convertBeside(source, true);
    } catch (const RecorderError& error) {
      return static_cast<RecorderError::Code>(error.code());
    }
    ADD_FAILURE() << "no error";
    return RecorderError::noInputDevice;
  }
  TempDir folder_;
};

TEST_F(M4AConverterTest, ConvertsKeepsOrDeletesTheWavAndReplacesAnEarlierResult) {
  const fs::path wav = recording();
  const fs::path m4a = convertBeside(wav, false);
  EXPECT_EQ(m4a, folder_.path() / "recording.m4a");
  EXPECT_NEAR(AudioFileDuration::of(m4a).value(), 3.0, 0.1);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.m4a", "recording.wav"}));

  const auto firstSize = fs::file_size(m4a);
  const fs::path longer = recording("take two.wav", 6);
  EXPECT_EQ(convertBeside(longer, true), m4a);  // the name is always recording.m4a
  EXPECT_GT(fs::file_size(m4a), firstSize);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.m4a", "recording.wav"}));
}

// A recording of a fraction of a second encodes to less than 4096 bytes; it is still a whole
// recording, and its WAV goes like any other once the M4A was checked.
TEST_F(M4AConverterTest, AVeryShortRecordingIsConverted) {
  const fs::path wav = recording("recording.wav", 0.3);
  const fs::path m4a = convertBeside(wav, true);
  EXPECT_LT(fs::file_size(m4a), static_cast<std::uintmax_t>(M4AConverter::minimumBytes));
  EXPECT_NEAR(AudioFileDuration::of(m4a).value(), 0.3, 0.05);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.m4a"}));
}

TEST_F(M4AConverterTest, TheSizeFloorShrinksOnlyBelowOneSecond) {
  EXPECT_EQ(M4AConverter::minimumBytesFor(std::nullopt), 4096);
  EXPECT_EQ(M4AConverter::minimumBytesFor(1.0), 4096);
  EXPECT_EQ(M4AConverter::minimumBytesFor(3600), 4096);
  EXPECT_EQ(M4AConverter::minimumBytesFor(0.5), 2048);
  EXPECT_EQ(M4AConverter::minimumBytesFor(0.0001), 1);
}

TEST_F(M4AConverterTest, AnM4AInputIsReturnedUnchanged) {
  const fs::path input = folder_.path() / "recording.M4A";
  testing::writeFile(input, "already compressed");
  EXPECT_EQ(convertBeside(input, true), input);
  EXPECT_EQ(testing::readFile(input), "already compressed");
}

TEST_F(M4AConverterTest, RefusedResultsKeepTheWav) {
  const fs::path wav = recording();
  const std::string before = testing::readFile(wav);
  testing::ScriptsOnPath scripts;
  // Exit 0 with 3000 bytes: too small to be a recording.
  scripts.add("ffmpeg", "#!/bin/sh\nfor last; do :; done\nhead -c 3000 /dev/zero > \"${last#file:}\"\n");
  EXPECT_EQ(failureCode(wav), RecorderError::conversionProducedInvalidFile);
  // Exit 0 with a real M4A that is far shorter than the recording (a converter cut short).
  scripts.add("ffmpeg",
              "#!/bin/sh\nfor last; do :; done\nexec /usr/bin/ffmpeg -nostdin -y -v error -f lavfi -i "
              "sine=duration=1 -c:a aac -f ipod \"$last\"\n");
  EXPECT_EQ(failureCode(wav), RecorderError::conversionProducedInvalidFile);
  // A converter that fails.
  scripts.add("ffmpeg", "#!/bin/sh\necho 'Unknown encoder' >&2\nexit 1\n");
  try {
    convertBeside(wav, true);
    ADD_FAILURE() << "no error";
  } catch (const RecorderError& error) {
    EXPECT_EQ(error.code(), RecorderError::conversionError);
    EXPECT_EQ(error.description(), "Audio conversion failed: Unknown encoder");
  }
  EXPECT_EQ(testing::readFile(wav), before);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.wav"}));
}

// Six seconds of silence encode to less than any recording of that length can be: the refusal says
// that silence is why, keeps the WAV and leaves no M4A. Sound under the same small size is a broken
// result as before.
TEST_F(M4AConverterTest, ASilentRecordingIsKeptAsWavAndSaysWhy) {
  const fs::path silent = folder_.path() / "recording.wav";
  testing::writeWav(silent, std::vector<float>(16000 * 6, 0.0f), 16000);
  const std::string before = testing::readFile(silent);
  try {
    convertBeside(silent, true);
    ADD_FAILURE() << "a silent recording's M4A was accepted";
  } catch (const RecorderError& error) {
    EXPECT_EQ(error.code(), RecorderError::silentRecordingKept);
    EXPECT_TRUE(error.description().starts_with("The recording is silent, so its M4A ("))
        << error.description();
    EXPECT_TRUE(
        error.description().ends_with("bytes, 6.0s) was too small to check; the original WAV was kept"))
        << error.description();
  }
  EXPECT_EQ(testing::readFile(silent), before);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.wav"}));

  // A tone whose result comes back as small but whole is no silence.
  const fs::path tone = recording("tone.wav", 6);
  testing::ScriptsOnPath scripts;
  scripts.add("ffmpeg",
              "#!/bin/sh\nfor last; do :; done\nexec /usr/bin/ffmpeg -nostdin -y -v error -f lavfi -i "
              "anullsrc=r=16000:cl=mono -t 6 -c:a aac -f ipod \"$last\"\n");
  EXPECT_EQ(failureCode(tone), RecorderError::conversionProducedInvalidFile);
  // It plays its whole length: it is too small, never called unplayable.
  try {
    convertBeside(tone, false);
    ADD_FAILURE() << "the small M4A was accepted";
  } catch (const RecorderError& error) {
    EXPECT_TRUE(error.description().starts_with("M4A conversion produced a file too small for its length ("))
        << error.description();
  }
}

TEST_F(M4AConverterTest, DurationsAgreeWithinHalfASecondOrOnePercent) {
  EXPECT_TRUE(M4AConverter::durationsAgree(3.0, 3.4));
  EXPECT_FALSE(M4AConverter::durationsAgree(3.0, 2.4));
  EXPECT_TRUE(M4AConverter::durationsAgree(3600, 3590));
  EXPECT_FALSE(M4AConverter::durationsAgree(3600, 3500));
}

TEST(RecorderErrorTest, MessagesAsUsersSeeThem) {
  EXPECT_EQ(RecorderError::makeNoInputBuffers(12.9).description(),
            "Recording did not receive any microphone buffers after 12 seconds");
  EXPECT_EQ(RecorderError::makeInputDeviceConfigurationFailed("USB Mic", -50).description(),
            "Could not use USB Mic as the microphone (audio error -50)");
  using Why = RecorderError::InvalidFile;
  EXPECT_EQ(RecorderError::makeConversionProducedInvalidFile(3000, 0).description(),
            "M4A conversion produced an unplayable file (3000 bytes, 0.0s); the original WAV was kept");
  EXPECT_EQ(
      RecorderError::makeConversionProducedInvalidFile(3000, 2.5, Why::shorter, 6).description(),
      "M4A conversion produced a file shorter than the recording (2.5s of 6.0s, 3000 bytes); the original "
      "WAV was kept");
  EXPECT_EQ(
      RecorderError::makeConversionProducedInvalidFile(3000, 6, Why::tooSmall).description(),
      "M4A conversion produced a file too small for its length (3000 bytes, 6.0s); the original WAV was "
      "kept");
  EXPECT_EQ(RecorderError::makeInsufficientDiskSpace(209'715'200, 262'144'000).description(),
            "Not enough disk space for recording: 209.7 MB available, at least 262.1 MB required");
  EXPECT_EQ(RecorderError::makeRecordingAlreadyInProgress().description(),
            "Recording is already in progress");
  EXPECT_EQ(RecorderError::makeNoInputDevice().description(), "No microphone is available");
  EXPECT_EQ(RecorderError::formatBytes(1'073'741'824), "1.07 GB");
  EXPECT_EQ(RecorderError::formatBytes(250'000'000), "250 MB");
  EXPECT_EQ(RecorderError::formatBytes(900'000), "900 KB");
  EXPECT_EQ(RecorderError::formatBytes(512), "512 bytes");
}

}  // namespace
}  // namespace murmelvane::platform
