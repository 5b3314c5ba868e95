// label: integration
// The tool's recorder whose session folder goes away while it records (the data folder's disk
// unmounted), on a bind mount in a private mount namespace that the test's child unmounts and mounts
// again: the recording fails naming the folder, the command says so and reports no size it could not
// read, nothing is written where the disk was mounted, and the disk keeps what reached it with a
// final state and error.txt that tell why the recording ended.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "cli/Output.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/RecordingRun.h"
#include "cli/record/ScriptedToolRecorder.h"
#include "core/session/SessionFileNames.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "support/PrivateMounts.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::testing::VanishingDisk;
using platform::Json;

// The child half: runs only inside the namespace the test below makes.
TEST(CLIAudioRecorderVanishedFolderChild, FailsNamesTheFolderAndReportsNoSize) {
  const auto folders = VanishingDisk::current();
  if (!folders) GTEST_SKIP() << "runs only as the child of the vanished-folder test";
  const fs::path folder = folders->mountPoint / "Recordings/2026/12/14/10-00-00";
  testsupport::ScriptedToolRecorder tool(folder);
  auto& recorder = tool.recorder;
  recorder->start();
  const auto second = [&] { tool.second(); };
  for (int at = 1; at <= 3; ++at) second();
  EXPECT_TRUE(recorder->checkHealth(3).empty());

  ASSERT_TRUE(VanishingDisk::detach(*folders)) << std::strerror(errno);
  second();
  second();
  const std::string named = "The folder \u201c" + folder.string() + "\u201d is no longer available";
  const auto events = recorder->checkHealth(5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, CLIAudioRecorder::HealthEvent::Level::error);
  EXPECT_TRUE(events[0].message.starts_with(named)) << events[0].message;
  ASSERT_TRUE(recorder->recordingError());
  EXPECT_EQ(recorder->recordingError()->code(), CLIAudioRecorder::RecordError::folderUnavailable);
  recorder->stop();

  // The command fails, naming the folder, with no size: nothing of it is where the path leads now.
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(
      RecordingRun::failOnRecordingError(*recorder, Json::object(), 5, "now", true, "Recording failed:"),
      CommandFailure);
  const auto failed = platform::JsonFile::parse(::testing::internal::GetCapturedStdout());
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with(named)) << failed.dump();
  EXPECT_FALSE(failed.contains("fileSizeMB"));
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(RecordingRun::keepAudio(*recorder, Json::object(), 5, "now", true, "Recording failed:"),
               CommandFailure);
  const auto kept = platform::JsonFile::parse(::testing::internal::GetCapturedStdout());
  EXPECT_TRUE(kept["error"].get<std::string>().starts_with(named)) << kept.dump();
  EXPECT_FALSE(kept.contains("fileSizeMB"));
  // Nothing was written where the disk was mounted: no second session folder on the system disk.
  EXPECT_TRUE(fs::is_empty(folders->mountPoint)) << fs::directory_iterator(folders->mountPoint)->path();

  // The disk comes back with what reached it: the audio up to the stop, complete, a final state
  // that says why it ended, and error.txt.
  ASSERT_TRUE(VanishingDisk::attach(*folders)) << std::strerror(errno);
  const auto header = platform::WavFile::readHeader(folder / SessionFileNames::recordingWAV);
  EXPECT_EQ(header.dataSize, header.fileSize - header.dataOffset);
  EXPECT_NEAR(header.dataSize / 32000.0, 5.0, 0.1);
  const auto health = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth).object;
  EXPECT_EQ(health.value("status", ""), "folderUnavailable");
  EXPECT_EQ(health.value("isRecording", true), false);
  EXPECT_EQ(health.value("folderUnavailable", false), true);
  const std::string error = testing::readFile(folder / SessionFileNames::error);
  EXPECT_NE(error.find(named), std::string::npos) << error;
  recorder.reset();
  EXPECT_FALSE(fs::exists(folder / SessionFileNames::recordingReserve))
      << "the reserve goes with the recorder";
}

TEST(CLIAudioRecorderVanishedFolder, ARecordingWhoseFolderGoesAwayFailsAndSaysSo) {
  platform::TempDir base;
  const auto ran =
      VanishingDisk::runChild("CLIAudioRecorderVanishedFolderChild.FailsNamesTheFolderAndReportsNoSize",
                              {base.path() / "usb-disk", base.path() / "media"});
  if (!ran) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_TRUE(ran->succeeded()) << ran->standardOutput;
  EXPECT_NE(ran->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran->standardOutput;
}

}  // namespace
}  // namespace murmelvane::cli
