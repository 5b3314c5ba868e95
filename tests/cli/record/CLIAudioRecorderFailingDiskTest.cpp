// label: integration
// The tool's recorder on a disk that fails under it (ext4 on a loop device in a private mount
// namespace, turned read-only by a disk error): what it wrote reached the disk as it went, so once
// the disk is mended the recording keeps all but the last seconds before the failure, and the
// length the command reports is what the disk kept. The application's next launch learns that the
// recording stopped because its folder could no longer be written, not that it broke off.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/ScriptedToolRecorder.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "core/session/StoppedRecordingFolders.h"
#include "platform/Clock.h"
#include "platform/TempDir.h"
#include "support/PrivateMounts.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::testing::FailingDisk;

// The child half: runs only inside the namespace the test below makes.
TEST(CLIAudioRecorderFailingDiskChild, KeepsAllButTheLastSecondsOnceTheDiskIsMended) {
  const auto disk = FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the failing-disk test";
  const fs::path folder = disk->mountPoint / "Recordings/2026/12/14/10-00-00";
  testing::TemporaryHome home;  // the application's preferences, where the recorder notes the stop
  testsupport::ScriptedToolRecorder tool(folder);
  tool.clock.set(std::chrono::system_clock::now());
  auto& recorder = tool.recorder;
  recorder->start();
  const auto second = [&] { tool.second(); };
  // Second by second in real time: what is at stake is what the recorder made durable of each
  // second while the next ones arrived.
  const auto began = std::chrono::steady_clock::now();
  for (int at = 1; at <= 8; ++at) {
    second();
    std::this_thread::sleep_until(began + std::chrono::seconds(at));
  }
  ASSERT_TRUE(FailingDisk::fail(*disk));
  second();
  second();
  recorder->stop();
  const double reported = recorder->writtenSeconds();
  EXPECT_TRUE(recorder->recordingError()) << "a disk that keeps nothing more fails the recording";
  recorder.reset();  // it holds the session folder open

  ASSERT_EQ(FailingDisk::mend(*disk), "");
  const double kept = FailingDisk::keptSeconds(folder / SessionFileNames::recordingWAV, 32000.0);
  EXPECT_GE(kept, 6.0) << "of the 8 s before the disk failed";
  EXPECT_GE(reported, 6.0);
  EXPECT_LE(reported, kept + 1e-9) << "the length reported is on the disk";

  // What the application's launch reads: the heartbeat of a running recording in the folder, and
  // the note of why it stopped.
  platform::Preferences shared(platform::Preferences::appDomain);
  const auto notes = StoppedRecordingFolders::read(shared);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.begin()->second.cause, StoppedRecordingFolders::Cause::notWritable);
  const auto& note = notes.begin()->second;
  FailingDisk::expectWriterLockLetGo(folder / SessionFileNames::recordingHealth);
  const auto record = InterruptedRecording::inspect(folder, tool.clock.now(), true, 0, note.at, true);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->writtenByTool);
  EXPECT_TRUE(record->folderNotWritable);
  EXPECT_NE(record->noticeText("").find(" because its folder could no longer be written"), std::string::npos)
      << record->noticeText("");
}

TEST(CLIAudioRecorderFailingDisk, ARecordingOnADiskThatTurnsReadOnlyKeepsAllButTheLastSeconds) {
  platform::TempDir base;
  const auto ran = FailingDisk::runChild(
      "CLIAudioRecorderFailingDiskChild.KeepsAllButTheLastSecondsOnceTheDiskIsMended", base.path());
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::cli
