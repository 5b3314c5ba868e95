// label: integration
// The recorder on a disk that fails under it (ext4 on a loop device in a private mount namespace,
// turned read-only by a disk error, as Debian mounts its disks): what it wrote reached the disk as it
// went, so once the disk is mended the recording and its stereo sidecar keep all but the last
// seconds before the failure, and the stop reported what the disk kept, not what it was handed. The
// next launch tells that the recording stopped because its folder could no longer be written, and
// resumes nothing: the person stopped it, though its folder kept the heartbeat of a running one.
#include <thread>

#include "app/audio/RecorderTestSupport.h"
#include "app/coordinator/InterruptedCaptureRepair.h"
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
  // The launch below judges the cut by the wall clock: the recording's dates are today's.
  clock_.set(std::chrono::system_clock::now());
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
  const double kept = FailingDisk::keptSeconds(folder / SessionFileNames::recordingWAV, 32000.0);
  EXPECT_GE(kept, 6.0) << "of the 8 s before the disk failed";
  // What the stop told is on the disk: never the 10 s handed to a disk that kept less.
  EXPECT_GE(reported, 6.0);
  EXPECT_LE(reported, kept + 1e-9);
  const fs::path sidecar = folder / SessionFileNames::channelsFolder / SessionFileNames::channelsSidecar;
  EXPECT_EQ(platform::WavFile::readHeader(sidecar).channels, 2);
  EXPECT_GE(FailingDisk::keptSeconds(sidecar, 64000.0), 6.0);

  // The launch moments later: the folder holds the heartbeat of a running recording, which would
  // pass for a crash within the resume window; the recorder noted why it stopped.
  FailingDisk::expectWriterLockLetGo(folder / SessionFileNames::recordingHealth);
  InterruptedCaptureRepair::Environment launch;
  launch.tasks = tasks_;
  launch.dataDirectory = [data] { return data; };
  launch.preferences = preferences_.get();
  launch.clock = &clock_;
  std::vector<std::string> told;
  launch.reportAlarm = [&](const RecordingAlarmEvent& event) { told.push_back(event.detail); };
  int resumed = 0;
  launch.resumeInterruptedRecording = [&](const InterruptedRecording&, std::function<void(bool)> started) {
    ++resumed;
    started(true);
  };
  InterruptedCaptureRepair repair(launch);
  bool done = false;
  repair.repairInterruptedCaptures([&] { done = true; });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return done; }, 30'000));
  EXPECT_EQ(resumed, 0) << "the person stopped this recording";
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("The previous recording stopped at ")) << told[0];
  EXPECT_NE(told[0].find(" because its folder could no longer be written (its disk failed or turned "
                         "read-only); "),
            std::string::npos)
      << told[0];
  EXPECT_EQ(told[0].find("quit unexpectedly"), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("resumed"), std::string::npos) << told[0];
  EXPECT_TRUE(InterruptedCaptureRepair::unavailableFolders(*preferences_).empty()) << "told once";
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
