// Durations and M4A conversion with the real sox, ffprobe and ffmpeg, and with fake ones on PATH
// for the failures; the tool's own path.
// label: integration
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "cli/AudioTools.h"
#include "cli/Executable.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void runOrFail(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.executable = program;
  options.arguments = arguments;
  options.timeout = 60s;
  const auto result = platform::Process::run(options);
  ASSERT_TRUE(result.succeeded()) << program << ": " << result.standardError;
}

std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AudioToolsTest : public ::testing::Test {
 protected:
  fs::path soxWav(const std::string& name, double seconds) {
    const fs::path path = folder_.path() / name;
    runOrFail("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", path.string(), "synth",
                      std::to_string(seconds), "sine", "440"});
    return path;
  }
  fs::path ffmpegM4A(const std::string& name, double seconds) {
    const fs::path path = folder_.path() / name;
    runOrFail("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-c:a",
                         "aac", "file:" + path.string()});
    return path;
  }

  platform::TempDir folder_;
};

TEST_F(AudioToolsTest, SoxWaveHeaderGivesFramesOverRate) {
  const fs::path wav = soxWav("tone.wav", 1.5);
  const auto header = platform::WavFile::readHeader(wav);
  EXPECT_EQ(header.sampleRate, 16000u);
  EXPECT_EQ(header.channels, 1);
  EXPECT_EQ(header.bitsPerSample, 16);
  EXPECT_EQ(header.frameCount(), 24000u);
  EXPECT_DOUBLE_EQ(AudioTools::audioFileDurationSeconds(wav).value(), 1.5);
  EXPECT_NEAR(AudioTools::durationSeconds(wav).value(), 1.5, 0.001);
}

TEST_F(AudioToolsTest, FfprobeMeasuresCompressedAudio) {
  const fs::path m4a = ffmpegM4A("tone.m4a", 2.0);
  EXPECT_FALSE(AudioTools::audioFileDurationSeconds(m4a));  // not a WAV
  EXPECT_NEAR(AudioTools::durationSeconds(m4a).value(), 2.0, 0.05);
}

TEST_F(AudioToolsTest, NamesThatLookLikeOptionsOrProtocolsAreStillFiles) {
  const fs::path plain = soxWav("tone.wav", 1.0);
  const fs::path odd = folder_.path() / "-i http:odd name.wav";
  fs::copy_file(plain, odd);
  EXPECT_NEAR(AudioTools::durationSeconds(odd).value(), 1.0, 0.001);
}

TEST_F(AudioToolsTest, NoDurationForFilesThatAreNotAudio) {
  const fs::path text = folder_.path() / "notes.wav";
  testing::writeFile(text, "These are meeting notes, not audio.");
  EXPECT_FALSE(AudioTools::audioFileDurationSeconds(text));
  EXPECT_FALSE(AudioTools::durationSeconds(text));
  EXPECT_FALSE(AudioTools::durationSeconds(folder_.path() / "missing.wav"));
}

TEST_F(AudioToolsTest, WaveHeaderIsTheFallbackWhenFfprobeCannotTell) {
  const fs::path wav = soxWav("tone.wav", 0.5);
  testing::ScriptsOnPath scripts(true);
  scripts.add("ffprobe", "#!/bin/sh\necho N/A\n");
  EXPECT_DOUBLE_EQ(AudioTools::durationSeconds(wav).value(), 0.5);
  scripts.add("ffprobe", "#!/bin/sh\necho 'Invalid data' >&2\nexit 1\n");
  EXPECT_DOUBLE_EQ(AudioTools::durationSeconds(wav).value(), 0.5);
  scripts.add("ffprobe", "#!/bin/sh\necho 0.000000\n");
  EXPECT_DOUBLE_EQ(AudioTools::durationSeconds(wav).value(), 0.5);
}

TEST_F(AudioToolsTest, ConvertsToM4AAndLeavesTheSourceAlone) {
  const fs::path wav = soxWav("recording.wav", 1.5);
  const std::string before = testing::readFile(wav);
  const fs::path m4a = folder_.path() / "recording.m4a";
  ASSERT_TRUE(AudioTools::convertToM4A(wav, m4a));
  EXPECT_EQ(testing::readFile(wav), before);
  EXPECT_NEAR(AudioTools::durationSeconds(m4a).value(), 1.5, 0.05);
  EXPECT_EQ(fs::status(m4a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.m4a", "recording.wav"}));

  platform::ProcessOptions probe;
  probe.executable = "ffprobe";
  probe.arguments = {"-v",  "error",   "-show_entries",       "stream=codec_name",
                     "-of", "csv=p=0", "file:" + m4a.string()};
  EXPECT_EQ(platform::Process::run(probe).standardOutput, "aac\n");
}

TEST_F(AudioToolsTest, FailedConversionKeepsWhatWasAtTheDestination) {
  const fs::path notAudio = folder_.path() / "notes.wav";
  testing::writeFile(notAudio, "not audio");
  const fs::path m4a = folder_.path() / "recording.m4a";
  testing::writeFile(m4a, "earlier file");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(AudioTools::convertToM4A(notAudio, m4a));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // ffmpeg's complaints stay out of the terminal
  EXPECT_EQ(testing::readFile(m4a), "earlier file");
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"notes.wav", "recording.m4a"}));
}

TEST_F(AudioToolsTest, ConverterOutcomesDecideTheResult) {
  const fs::path wav = soxWav("recording.wav", 0.2);
  const fs::path m4a = folder_.path() / "recording.m4a";
  testing::ScriptsOnPath scripts(true);
  // Success claimed but nothing written.
  scripts.add("ffmpeg", "#!/bin/sh\necho 'all fine' >&2\nexit 0\n");
  EXPECT_FALSE(AudioTools::convertToM4A(wav, m4a));
  EXPECT_FALSE(fs::exists(m4a));
  // Written, then failed: the partial file never reaches the destination.
  scripts.add("ffmpeg", "#!/bin/sh\nfor last; do :; done\nprintf partial > \"${last#file:}\"\nexit 1\n");
  EXPECT_FALSE(AudioTools::convertToM4A(wav, m4a));
  EXPECT_FALSE(fs::exists(m4a));
  // Success claimed with a few bytes that are no playable audio: refused, nothing at the destination.
  scripts.add("ffmpeg", "#!/bin/sh\nfor last; do :; done\nprintf audio > \"${last#file:}\"\nexit 0\n");
  EXPECT_FALSE(AudioTools::convertToM4A(wav, m4a));
  EXPECT_FALSE(fs::exists(m4a));
  EXPECT_EQ(folderNames(folder_.path()), (std::vector<std::string>{"recording.wav"}));
}

TEST_F(AudioToolsTest, MissingConverterOrFolderFails) {
  const fs::path wav = soxWav("recording.wav", 0.2);
  {
    testing::ScriptsOnPath scripts(true);
    testing::ScopedEnvironment path("PATH", scripts.folder().string());
    EXPECT_FALSE(AudioTools::convertToM4A(wav, folder_.path() / "recording.m4a"));
  }
  EXPECT_FALSE(AudioTools::convertToM4A(wav, folder_.path() / "missing" / "recording.m4a"));
  EXPECT_EQ(AudioTools::run("/nonexistent/program", {}).status, -1);
}

TEST_F(AudioToolsTest, RunCapturesStandardOutputOnly) {
  testing::ScriptsOnPath scripts;
  const fs::path script = scripts.add("speaker", "#!/bin/sh\necho out\necho err >&2\nexit 3\n");
  const auto result = AudioTools::run(script.string(), {});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "out\n");
  scripts.add("binary", "#!/bin/sh\nprintf '\\377\\376'\n");
  EXPECT_EQ(AudioTools::run((scripts.folder() / "binary").string(), {}).output, "");
}

TEST(ExecutableTest, CurrentIsThisProgram) {
  const fs::path current = Executable::current();
  EXPECT_TRUE(current.is_absolute());
  EXPECT_EQ(current, fs::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(fs::exists(current));
}

}  // namespace
}  // namespace murmelvane::cli
