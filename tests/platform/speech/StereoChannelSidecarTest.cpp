// The two-channel sidecar of a recording: read into the local and remote tracks at 16 kHz, refused when
// it does not fit the recording.
// label: integration
#include "platform/speech/StereoChannelSidecar.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/TempDir.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

namespace fs = std::filesystem;

fs::path sidecarOf(const fs::path& session) {
  return session / ".channels" / "channels.wav";
}

std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<float> frames;
  for (std::size_t i = 0; i < left.size(); ++i) {
    frames.push_back(left[i]);
    frames.push_back(right[i]);
  }
  return frames;
}

void writeSidecar(const fs::path& session, const std::vector<float>& local, const std::vector<float>& remote,
                  int rate) {
  fs::create_directories(session / ".channels");
  testing::writeWav(sidecarOf(session), interleave(local, remote), rate, 2);
}

TEST(StereoChannelSidecarTest, TracksComeApartAtSixteenKilohertz) {
  TempDir folder;
  const fs::path session = folder.path() / "meeting";
  EXPECT_FALSE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt));  // none yet

  writeSidecar(session, testing::tone(3, 0.5f), testing::silence(3), 16000);
  auto tracks = StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt);
  ASSERT_TRUE(tracks);
  ASSERT_EQ(tracks->local.size(), 48000u);
  ASSERT_EQ(tracks->remote.size(), 48000u);
  float localPeak = 0, remotePeak = 0;
  for (std::size_t i = 0; i < tracks->local.size(); ++i) {
    localPeak = std::max(localPeak, std::abs(tracks->local[i]));
    remotePeak = std::max(remotePeak, std::abs(tracks->remote[i]));
  }
  EXPECT_NEAR(localPeak, 0.5f, 0.01f);
  EXPECT_EQ(remotePeak, 0.0f);

  // A 48 kHz sidecar is converted; both tracks keep one length.
  writeSidecar(session, testing::silence(2, 48000), testing::tone(2, 0.3f, 440, 48000), 48000);
  tracks = StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt);
  ASSERT_TRUE(tracks);
  EXPECT_NEAR(static_cast<double>(tracks->remote.size()), 32000.0, 200.0);
  EXPECT_EQ(tracks->local.size(), tracks->remote.size());
}

TEST(StereoChannelSidecarTest, ASidecarThatDoesNotFitTheRecordingIsRefusedAndSaidSo) {
  TempDir folder;
  const fs::path session = folder.path() / "meeting";
  const fs::path recording = session / "meeting.wav";
  fs::create_directories(session);
  testing::writeWav(recording, testing::tone(10, 0.2f), 16000);

  std::vector<std::string> lines;
  const auto log = [&](const std::string& line) { lines.push_back(line); };

  // Within 1.5 s of the recording's length: used, silently.
  writeSidecar(session, testing::tone(9, 0.2f), testing::tone(9, 0.2f), 16000);
  EXPECT_TRUE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), recording, log));
  EXPECT_TRUE(lines.empty());

  // A sidecar that ended early (the rest of the meeting would silently be missing) is refused.
  writeSidecar(session, testing::tone(4, 0.2f), testing::tone(4, 0.2f), 16000);
  EXPECT_FALSE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), recording, log));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0],
      "🎛️ Stereo sidecar lasts 4.0s but the recording lasts 10.0s; transcribing the full mono recording "
      "instead");

  // Mono, empty or not a WAV at all: nothing, no exception.
  testing::writeWav(sidecarOf(session), testing::tone(10, 0.2f), 16000, 1);
  EXPECT_FALSE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), recording));
  testing::writeWav(sidecarOf(session), {}, 16000, 2);
  EXPECT_FALSE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt));
  std::ofstream(sidecarOf(session)) << "not audio";
  EXPECT_FALSE(StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt));
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StereoChannelSidecarTest, ASidecarCutAfterItsHeaderWasWrittenIsReportedAndLeftAsItIs) {
  TempDir folder;
  const fs::path session = folder.path() / "meeting";
  const fs::path recording = session / "meeting.wav";
  const fs::path sidecar = sidecarOf(session);
  fs::create_directories(session);
  testing::writeWav(recording, testing::tone(10, 0.2f), 16000);

  // Cut to 4 s of its 10 s, or by a single byte: with or without the recording to compare against,
  // the tracks are refused and the cut is named, and the file keeps its header and its bytes.
  const std::uint64_t header = 44, frame = 4;
  struct Case {
    std::uint64_t keptFrameBytes;
    const char* line;
  };
  for (const Case& c : {Case{4 * 16000 * frame, "ended after 4.0s of 10.0s"},
                        Case{10 * 16000 * frame - 1, "ended after 10.0s of 10.0s"}}) {
    for (const bool withRecording : {false, true}) {
      writeSidecar(session, testing::tone(10, 0.2f), testing::tone(10, 0.3f), 16000);
      fs::resize_file(sidecar, header + c.keptFrameBytes);
      const std::string before = bytesOf(sidecar);
      std::vector<std::string> lines;
      const auto tracks = StereoChannelSidecar::loadSeparatedTracks(
          sidecar, withRecording ? std::optional(recording) : std::nullopt,
          [&](const std::string& line) { lines.push_back(line); });
      EXPECT_FALSE(tracks) << c.line;
      ASSERT_EQ(lines.size(), 1u) << c.line;
      EXPECT_EQ(lines[0], std::string("🎛️ Stereo sidecar ") + c.line +
                              "; transcribing the full mono recording instead");
      EXPECT_EQ(bytesOf(sidecar), before) << c.line;
    }
  }

  // A streaming writer's placeholder size is no claim of length: everything the file holds is read.
  writeSidecar(session, testing::tone(3, 0.2f), testing::tone(3, 0.3f), 16000);
  {
    std::fstream file(sidecar, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(40);
    file.write("\xFF\xFF\xFF\xFF", 4);
  }
  const auto tracks = StereoChannelSidecar::loadSeparatedTracks(sidecarOf(session), std::nullopt);
  ASSERT_TRUE(tracks);
  EXPECT_EQ(tracks->local.size(), 48000u);
}

}  // namespace
}  // namespace murmelvane::platform
