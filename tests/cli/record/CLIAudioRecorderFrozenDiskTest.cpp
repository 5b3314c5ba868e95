// label: integration
// The tool's recorder on a disk that stops answering for a few seconds (ext4 on a loop device in a
// private mount namespace, frozen, as an external disk spinning up or a busy share holds every
// write): the microphone is taken in and mixed on while the disk does not answer, and once it does,
// the recording holds every second of the tone, none of it lost or moved.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/ScriptedToolRecorder.h"
#include "core/session/SessionFileNames.h"
#include "platform/TempDir.h"
#include "platform/audio/WavReader.h"
#include "support/PrivateMounts.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FailingDisk;

// The child half: runs only inside the namespace the test below makes.
TEST(CLIAudioRecorderFrozenDiskChild, TakesTheMicrophoneInWhileTheDiskDoesNotAnswer) {
  const auto disk = FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  const fs::path folder = disk->mountPoint / "Recordings/2026/12/14/10-00-00";
  testing::TemporaryHome home;
  testsupport::ScriptedToolRecorder tool(folder);
  tool.recorder->start();
  for (int second = 0; second < 2; ++second) tool.second();
  {
    const FailingDisk::Frozen frozen(*disk, std::chrono::seconds(20));
    ASSERT_TRUE(frozen.held());
    const auto frozenAt = std::chrono::steady_clock::now();
    // Three seconds handed over, converted and mixed while no write of the disk returns.
    for (int second = 0; second < 3; ++second) tool.second();
    EXPECT_LT(std::chrono::steady_clock::now() - frozenAt, std::chrono::seconds(15))
        << "the capture waited for the disk";
    EXPECT_FALSE(tool.recorder->recordingError());
  }
  for (int second = 0; second < 2; ++second) tool.second();
  tool.recorder->stop();
  EXPECT_FALSE(tool.recorder->recordingError());
  EXPECT_NEAR(tool.recorder->writtenSeconds(), 7.0, 0.2);
  tool.recorder.reset();
  const fs::path wav = folder / SessionFileNames::recordingWAV;
  EXPECT_NEAR(platform::WavReader(wav).frameCount() / 16000.0, 7.0, 0.2);
  EXPECT_LE(testing::secondsWithoutTone(wav), 0.3) << "the microphone is whole across the stall";
}

TEST(CLIAudioRecorderFrozenDisk, TheMicrophoneIsWholeAcrossADiskThatStopsAnswering) {
  platform::TempDir base;
  const auto ran = FailingDisk::runChild(
      "CLIAudioRecorderFrozenDiskChild.TakesTheMicrophoneInWhileTheDiskDoesNotAnswer", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::cli
