// label: integration
// The recorder on a volume that really fills up (a small private tmpfs): the recording stops thirty
// seconds after the first write the disk refused, the disk is named as the cause and no source is
// blamed, and the final state still reaches the full disk, so the next launch reads a stop with its
// cause rather than a crash.
#include "app/audio/RecorderTestSupport.h"
#include "app/audio/RecorderWarning.h"
#include "core/session/InterruptedRecording.h"
#include "support/SmallVolume.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Code = RecordingAlarmCode;

class AudioRecorderFullDiskTest : public RecorderFixture {};

TEST_F(AudioRecorderFullDiskTest, AFullDiskStopsTheRecordingThirtySecondsOnAndItsEndIsStillWritten) {
  const auto volume = testing::SmallVolume::current();
  if (!volume) {
    const auto child = testing::SmallVolume::runCurrentTestInChild(std::uint64_t{16} << 20);
    if (!child) GTEST_SKIP() << "this machine offers no private mount namespace";
    EXPECT_TRUE(child->succeeded()) << child->standardOutput;
    return;
  }
  recorder_->startRecording(*volume / "Recordings");
  settle();
  speak(3.0);
  const fs::path folder = session();
  EXPECT_TRUE(fs::exists(folder / SessionFileNames::recordingReserve));

  // The disk fills up: from the first refused write, the recording goes on for thirty seconds.
  testing::SmallVolume::fill(*volume);
  speak(29.0);
  EXPECT_TRUE(errors_.empty());
  speak(2.0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(raised(Code::recordingStopped));
  EXPECT_TRUE(raised(Code::diskProblem));
  // The disk is the cause: neither source is said to have stopped.
  for (const Code code : {Code::systemAudioStalled, Code::microphoneStalled, Code::fileWriteStalled})
    EXPECT_FALSE(raised(code)) << recordingAlarmCodeName(code);
  for (const auto& warning : warnings_) {
    const auto kind = RecorderWarning::classify(warning);
    EXPECT_TRUE(kind != RecorderWarningKind::systemAudioStall &&
                kind != RecorderWarningKind::microphoneStall && kind != RecorderWarningKind::writeStall)
        << warning;
  }

  // The stop's state and cause are on the full disk, and the space set aside for them is gone.
  recorder_->stopRecording();
  settle();
  const auto document = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth).object;
  EXPECT_EQ(document.value("isRecording", true), false);
  EXPECT_EQ(document.value("status", ""), "stopped");
  EXPECT_EQ(document.value("recordingHealthFailure", ""), errors_[0]);
  EXPECT_FALSE(fs::exists(folder / SessionFileNames::recordingReserve));
  EXPECT_FALSE(InterruptedRecording::inspect(folder, clock_.now(), false));
}

}  // namespace
}  // namespace murmelvane::app
