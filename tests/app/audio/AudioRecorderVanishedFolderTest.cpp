// label: integration
// The recorder whose session folder goes away while it records (the data folder's disk pulled or
// unmounted lazily), on a bind mount in a private mount namespace that the test's child unmounts and
// mounts again: the recording stops with a critical alarm that names the folder, nothing is written
// where the disk was mounted, what reached the disk is kept, and once the disk is back the launch
// tells that the recording stopped because its folder went away, not that Murmelvane quit.
#include "app/audio/RecorderTestSupport.h"
#include "app/coordinator/InterruptedCaptureRepair.h"
#include "core/session/CaptureEventEntry.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "platform/TempDir.h"
#include "platform/audio/WavFile.h"
#include "support/PrivateMounts.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Code = RecordingAlarmCode;
using murmelvane::testing::VanishingDisk;

class AudioRecorderVanishedFolderChild : public RecorderFixture {};

// The child half: runs only inside the namespace the test below makes.
TEST_F(AudioRecorderVanishedFolderChild, StopsNamesTheFolderAndIsToldTrulyOnceTheDiskIsBack) {
  const auto folders = VanishingDisk::current();
  if (!folders) GTEST_SKIP() << "runs only as the child of the vanished-folder test";
  const fs::path data = folders->mountPoint / "Recordings";
  recorder_->writesStereoChannelSidecar = true;
  recorder_->startRecording(data);
  settle();
  const fs::path folder = session();
  speak(3.0);
  ASSERT_TRUE(VanishingDisk::detach(*folders)) << std::strerror(errno);
  ASSERT_FALSE(fs::exists(folder));
  // The files still open write on into the detached disk; the next tick finds the folder gone.
  speak(2.0);
  const std::string named = "The folder \u201c" + folder.string() + "\u201d is no longer available";
  std::optional<RecordingAlarmEvent> stopped;
  for (const auto& event : alarms())
    if (event.code == Code::recordingStopped && event.kind == RecordingAlarmEvent::Kind::raised)
      stopped = event;
  ASSERT_TRUE(stopped) << "no alarm told the folder went away";
  EXPECT_EQ(stopped->severity, RecordingAlarmSeverity::critical);
  EXPECT_TRUE(stopped->detail.starts_with(named)) << stopped->detail;
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(errors_[0].starts_with(named)) << errors_[0];
  // The coordinator stops the recording on that error.
  recorder_->stopRecording();
  settle();
  // Nothing was written where the disk was mounted: no second session folder on the system disk.
  EXPECT_TRUE(fs::is_empty(folders->mountPoint)) << fs::directory_iterator(folders->mountPoint)->path();

  // The disk comes back with what reached it: the audio up to the stop, complete, and a final
  // state that says why it ended.
  ASSERT_TRUE(VanishingDisk::attach(*folders)) << std::strerror(errno);
  const auto header = platform::WavFile::readHeader(folder / SessionFileNames::recordingWAV);
  EXPECT_EQ(header.dataSize, header.fileSize - header.dataOffset);
  EXPECT_NEAR(header.dataSize / 32000.0, 5.0, 0.2);
  const auto health = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth).object;
  EXPECT_EQ(health.value("status", ""), "folderUnavailable");
  EXPECT_EQ(health.value("isRecording", true), false);
  EXPECT_EQ(health.value("folderUnavailable", false), true);

  // The next launch: told as a stop whose folder went away, never resumed.
  const auto noted = InterruptedCaptureRepair::unavailableFolders(*preferences_);
  EXPECT_EQ(noted.size(), 1u);
  const auto records = InterruptedCaptureRepair::scan(data, std::chrono::system_clock::now(), {}, noted);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].folderUnavailable);
  ASSERT_TRUE(records[0].audioSeconds);
  EXPECT_NEAR(*records[0].audioSeconds, 5.0, 0.2);
  const std::string notice = records[0].noticeText("");
  EXPECT_TRUE(notice.starts_with("The previous recording stopped at ")) << notice;
  EXPECT_NE(
      notice.find(" because its folder was no longer available (its disk was removed or unmounted); 5 s of "
                  "audio was saved in \u201c" +
                  folder.filename().string() + "\u201d."),
      std::string::npos)
      << notice;
  EXPECT_EQ(notice.find("quit unexpectedly"), std::string::npos) << notice;
  const auto events = CaptureEventEntry::readAll(folder);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, "interrupted");
  EXPECT_EQ(events.back().fields.at("cause"), "folderUnavailable");
}

TEST(AudioRecorderVanishedFolder, ARecordingWhoseFolderGoesAwayStopsAndIsToldTruly) {
  platform::TempDir base;
  const auto ran = VanishingDisk::runChild(
      "AudioRecorderVanishedFolderChild.StopsNamesTheFolderAndIsToldTrulyOnceTheDiskIsBack",
      {base.path() / "usb-disk", base.path() / "media"});
  if (!ran) GTEST_SKIP() << "no private mount namespace here (the test needs root)";
  EXPECT_TRUE(ran->succeeded()) << ran->standardOutput;
  EXPECT_NE(ran->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << ran->standardOutput;
}

}  // namespace
}  // namespace murmelvane::app
