// label: integration
// The recorder on a volume that really fills up (a small private tmpfs): the recording stops thirty
// seconds after the first write the disk refused, the disk is named as the cause and no source is
// blamed, and the final state still reaches the full disk, so the next launch reads a stop with its
// cause rather than a crash.
#include <cmath>

#include "app/audio/RecorderTestSupport.h"
#include "app/audio/RecorderWarning.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "support/SmallVolume.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Code = RecordingAlarmCode;

class AudioRecorderFullDiskTest : public RecorderFixture {
 protected:
  // Microphone audio in blocks of two sizes: a full disk still takes a small block now and then
  // (into the last page of the file), which must not restart the count of the failing writes.
  void speakInUnevenBlocks(double seconds) {
    auto stream = backend_->stream("usb-mic");
    ASSERT_TRUE(stream);
    double done = 0;
    for (bool small = false; done + 1e-9 < seconds; small = !small) {
      const double chunk = std::min(small ? 0.005 : 0.2, seconds - done);
      stream->deliverTone(chunk, 0.3f);
      // The monitor delivers silence meanwhile, as speak() has it.
      if (auto monitor = backend_->stream("output.monitor"); monitor && monitor->isOpen()) monitor->deliverSilence(chunk);
      settle();
      const auto before = std::llround(done * 1000);
      done += chunk;
      scheduler_->advance(std::chrono::milliseconds(std::llround(done * 1000) - before));
    }
    settle();
  }
};

TEST_F(AudioRecorderFullDiskTest, AFullDiskStopsTheRecordingThirtySecondsOnAndItsEndIsStillWritten) {
  const auto volume = testing::SmallVolume::current();
  if (!volume) {
    const auto child = testing::SmallVolume::runCurrentTestInChild(std::uint64_t{16} << 20);
    if (!child) GTEST_SKIP() << "this machine offers no private mount namespace";
    EXPECT_TRUE(child->succeeded()) << child->standardOutput;
    return;
  }
  home_->writeFile(".config/murmelvane-app/settings.json",
                   platform::Json{{"dataDirectory", (*volume / "Recordings").string()}}.dump());
  recorder_->startRecording(*volume / "Recordings");
  settle();
  speak(3.0);
  const fs::path folder = session();
  EXPECT_TRUE(fs::exists(folder / SessionFileNames::recordingReserve));

  // The disk fills up: from the first refused write, the recording goes on for thirty seconds, also
  // when a small block still finds room now and then.
  testing::SmallVolume::fill(*volume);
  speakInUnevenBlocks(29.0);
  EXPECT_TRUE(errors_.empty());
  speakInUnevenBlocks(2.0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(raised(Code::recordingStopped));
  EXPECT_TRUE(raised(Code::diskProblem));
  // The disk's alarm tells the audio lost, and follows it while it grows: raised at the first refusal
  // it could say 0 s however much was lost by the end.
  double told = 0;
  for (const auto& event : alarms()) {
    if (event.code != Code::diskProblem || event.kind != RecordingAlarmEvent::Kind::raised) continue;
    ASSERT_TRUE(event.detail.starts_with(RecorderWarning::diskWriteFailurePrefix)) << event.detail;
    told = std::stod(event.detail.substr(RecorderWarning::diskWriteFailurePrefix.size()));
  }
  EXPECT_GE(told, 25.0);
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
  // What the disk refused is counted for the transcript's notice: the thirty seconds, not the time
  // the disk's alarm stood.
  const auto summary = recorder_->lastCaptureSummary();
  ASSERT_TRUE(summary);
  EXPECT_GT(summary->notWrittenSeconds, 25.0);
  EXPECT_LT(summary->notWrittenSeconds, 31.5);
}

}  // namespace
}  // namespace murmelvane::app
