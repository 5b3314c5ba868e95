// label: integration
// The recorder on a disk that fails under it (ext4 on a loop device in a private mount namespace,
// turned read-only by a disk error, as Debian mounts its disks): what it wrote reached the disk as it
// went, so once the disk is mended the recording and its stereo sidecar keep all but the last
// seconds before the failure, and the stop reported what the disk kept, not what it was handed.
#include <thread>

#include "app/audio/RecorderTestSupport.h"
#include "core/session/SessionFileNames.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "support/PrivateMounts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FailingDisk;

class AudioRecorderFailingDiskChild : public RecorderFixture {
 protected:
  // Audio as a microphone hands it over, second by second in real time: what is at stake is what
  // the recorder made durable of each second while the next ones arrived.
  void speakInRealTime(int seconds) {
    const auto began = std::chrono::steady_clock::now();
    for (int second = 1; second <= seconds; ++second) {
      speak(1.0);
      std::this_thread::sleep_until(began + std::chrono::seconds(second));
    }
  }
};

// The child half: runs only inside the namespace the test below makes.
TEST_F(AudioRecorderFailingDiskChild, KeepsAllButTheLastSecondsOnceTheDiskIsMended) {
  const auto disk = FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the failing-disk test";
  const fs::path data = disk->mountPoint / "Recordings";
  recorder_->writesStereoChannelSidecar = true;
  recorder_->startRecording(data);
  settle();
  const fs::path folder = session();
  speakInRealTime(8);
  ASSERT_TRUE(FailingDisk::fail(*disk));
  speak(2.0);
  recorder_->stopRecording();
  settle();
  ASSERT_TRUE(recorder_->lastCaptureSummary());
  const double reported = recorder_->lastCaptureSummary()->audioSeconds;

  ASSERT_EQ(FailingDisk::mend(*disk), "");
  const auto header = platform::WavFile::readHeader(folder / SessionFileNames::recordingWAV);
  const double kept = header.dataSize / 32000.0;
  EXPECT_GE(kept, 6.0) << "of the 8 s before the disk failed";
  EXPECT_LE(header.dataSize, header.fileSize - header.dataOffset)
      << "the header covers only audio on the disk";
  // What the stop told is on the disk: never the 10 s handed to a disk that kept less.
  EXPECT_GE(reported, 6.0);
  EXPECT_LE(reported, kept + 1e-9);
  const auto sidecar = platform::WavFile::readHeader(folder / SessionFileNames::channelsFolder /
                                                     SessionFileNames::channelsSidecar);
  EXPECT_EQ(sidecar.channels, 2);
  EXPECT_GE(sidecar.dataSize / 64000.0, 6.0);
  EXPECT_LE(sidecar.dataSize, sidecar.fileSize - sidecar.dataOffset);
}

TEST(AudioRecorderFailingDisk, ARecordingOnADiskThatTurnsReadOnlyKeepsAllButTheLastSeconds) {
  platform::TempDir base;
  const auto ran = FailingDisk::runChild(
      "AudioRecorderFailingDiskChild.KeepsAllButTheLastSecondsOnceTheDiskIsMended", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::app
