// The recorder's supervision on the scripted backend with a hand-moved clock: device changes and
// the fallback to the built-in microphone, capture repair, digital zeros and mute, system audio
// that fails, dies and comes back, dropped audio, disk space, an unresponsive main thread, long
// silence, and the fixed first words every warning keeps.
// label: unit
#include <sys/resource.h>

#include <csignal>

#include "app/audio/RecorderTestSupport.h"
#include "app/audio/RecorderWarning.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Code = RecordingAlarmCode;

class AudioRecorderSupervisionTest : public RecorderFixture {
 protected:
  std::vector<std::string> transitionReasons() {
    std::vector<std::string> reasons;
    const platform::Json document = health();
    for (const auto& transition : document["microphone"]["transitions"])
      reasons.push_back(transition["reason"]);
    return reasons;
  }
  std::string lastTransitionReason() {
    const auto reasons = transitionReasons();
    return reasons.empty() ? std::string() : reasons.back();
  }
  int raisedCount(Code code) {
    int count = 0;
    for (const auto& event : alarms()) {
      if (event.code == code && event.kind == RecordingAlarmEvent::Kind::raised) ++count;
    }
    return count;
  }
  bool cleared(Code code) {
    for (const auto& event : alarms()) {
      if (event.code == code && event.kind == RecordingAlarmEvent::Kind::cleared) return true;
    }
    return false;
  }
  std::optional<std::string> raisedDetail(Code code) {
    for (const auto& event : alarms()) {
      if (event.code == code && event.kind == RecordingAlarmEvent::Kind::raised) return event.detail;
    }
    return std::nullopt;
  }
  bool warned(const std::string& text) {
    return std::find(warnings_.begin(), warnings_.end(), text) != warnings_.end();
  }
  void start() {
    recorder_->startRecording(dataDirectory_);
    settle();
  }
};

TEST_F(AudioRecorderSupervisionTest, TheChosenMicrophoneDisconnectsAndTheRecordingGoesOnWithTheDefault) {
  backend_->setDefaultInput("builtin");
  recorder_->selectMicrophone("usb-mic");
  settle();
  EXPECT_EQ(preferences_->stringValue(AudioInputDeviceManager::preferenceKey), "usb-mic");
  EXPECT_EQ(recorder_->published().currentMicrophoneName, "USB Mic");
  start();
  speak(1.0);
  backend_->setDevices({testing::FakeCaptureBackend::device("builtin", 2, "Built-in Microphone", true)});
  backend_->stream("usb-mic")->end("device removed");
  advance(0.4);
  EXPECT_TRUE(warned("USB Mic disconnected. Recording continues with Built-in Microphone."));
  EXPECT_EQ(recorder_->published().currentMicrophoneName, "Built-in Microphone");
  speak(1.0, 0.3f, "builtin");
  advance(4);
  EXPECT_EQ(lastTransitionReason(), "selected-device-disconnected");
  // The choice itself stays: the device may come back.
  EXPECT_EQ(preferences_->stringValue(AudioInputDeviceManager::preferenceKey), "usb-mic");
  recorder_->stopRecording();
  EXPECT_NEAR(recorder_->lastCaptureSummary()->audioSeconds, 2.0, 0.2);
  EXPECT_EQ(recorder_->lastCaptureSummary()->microphoneName, "Built-in Microphone");
}

TEST_F(AudioRecorderSupervisionTest, ABurstOfConfigurationChangesGetsOneReaction) {
  start();
  speak(0.5);
  auto stream = backend_->stream("usb-mic");
  for (int i = 0; i < 5; ++i) {
    stream->disturb();
    advance(0.1);
  }
  advance(0.3);
  // The stream still runs on a device that is still there: nothing to rebuild.
  EXPECT_EQ(backend_->openCount("usb-mic"), 1);
  // An engine that stopped is rebuilt once the changes have settled.
  stream->end("suspended for good");
  advance(0.2);
  EXPECT_EQ(backend_->openCount("usb-mic"), 1);
  advance(0.2);
  EXPECT_EQ(backend_->openCount("usb-mic"), 2);
  advance(5);  // a health file with the new transition
  EXPECT_EQ(lastTransitionReason(), "audio-configuration-changed");
  // News from the replaced stream is ignored.
  stream->disturb();
  recorder_->pauseRecording();
  backend_->stream("usb-mic")->disturb();  // counted, but a paused capture is not rebuilt
  advance(1);
  EXPECT_EQ(backend_->openCount("usb-mic"), 2);
  recorder_->resumeRecording();
  recorder_->stopRecording();
  EXPECT_EQ(recorder_->lastCaptureSummary()->microphoneConfigurationChanges, 7);
}

TEST_F(AudioRecorderSupervisionTest, AnUnstableMicrophoneFallsBackToTheBuiltInOneWhichMustDeliver) {
  start();
  auto stream = backend_->stream("usb-mic");
  // The headset keeps changing its configuration and delivers a quarter of the time.
  for (int second = 0; second < 15; ++second) {
    if (second == 1 || second == 8 || second == 14) stream->disturb();
    if (second % 4 == 0) {
      speak(1.0);
    } else {
      advance(1.0);
    }
  }
  advance(0.5);
  ASSERT_TRUE(backend_->stream("builtin")) << "no switch to the built-in microphone";
  const std::string switched =
      "Switched to Built-in Microphone: USB Mic kept changing its audio configuration (3 times in 30 s) and "
      "delivered little audio. Other participants are still being recorded.";
  EXPECT_TRUE(warned(switched)) << (warnings_.empty() ? "" : warnings_.back());
  EXPECT_EQ(raisedDetail(Code::microphoneFallback), switched);
  EXPECT_EQ(health()["microphoneFallback"]["verified"], false);
  // The built-in microphone sends only zeros, then nothing: five seconds after the switch it is
  // given up.
  speak(3.0, 0.0f, "builtin");
  advance(2.5);
  EXPECT_TRUE(cleared(Code::microphoneFallback));
  const std::string reverted =
      "Your microphone stopped sending audio: Built-in Microphone sent only silence after the switch, so "
      "Murmelvane switched back to USB Mic. Trying to recover…";
  EXPECT_TRUE(warned(reverted));
  EXPECT_EQ(raisedDetail(Code::microphoneStalled), reverted);
  EXPECT_EQ(health()["builtInFallbackRejected"], true);
  EXPECT_FALSE(health().contains("microphoneFallback"));
  EXPECT_EQ(backend_->openCount("usb-mic"), 2);
  EXPECT_EQ(lastTransitionReason(), "fallback-reverted");
  // No second automatic fallback in this recording.
  EXPECT_EQ(backend_->openCount("builtin"), 1);
}

TEST_F(AudioRecorderSupervisionTest, AMicrophoneThatNeverDeliversIsRepairedThenReportedLostOnce) {
  start();
  advance(8.5);
  EXPECT_EQ(backend_->openCount("usb-mic"), 2);  // the first repair rebuilds at once
  EXPECT_EQ(health()["captureRepairAttempts"], 1);
  EXPECT_EQ(health()["lastAudioEngineRecoveryReason"],
            "Recording did not receive any microphone buffers after 8 seconds");
  EXPECT_TRUE(raised(Code::fileWriteStalled));
  EXPECT_TRUE(warned(
      "Murmelvane is not writing audio: nothing has reached the recording for 6 s. Trying to recover…"));
  advance(30);
  EXPECT_GE(backend_->openCount("builtin"), 1);  // a later repair tries the built-in microphone
  EXPECT_EQ(raisedCount(Code::microphoneUnrecoverable), 1);
  const auto loss = raisedDetail(Code::microphoneUnrecoverable).value_or("");
  EXPECT_TRUE(loss.starts_with("Your microphone could not be recovered after 3 attempts.")) << loss;
  EXPECT_TRUE(loss.ends_with(" Nothing else is being recorded either. Murmelvane keeps trying.")) << loss;
  // Audio comes back: the stall alarms clear and the recovery is announced.
  const std::string device =
      backend_->stream("usb-mic") && backend_->stream("usb-mic")->isOpen() ? "usb-mic" : "builtin";
  speak(5.0, 0.3f, device);
  EXPECT_TRUE(cleared(Code::microphoneUnrecoverable));
  EXPECT_TRUE(cleared(Code::fileWriteStalled));
  ASSERT_FALSE(recoveries_.empty());
  EXPECT_TRUE(recoveries_.back().starts_with("Audio is being recorded again with ")) << recoveries_.back();
}

TEST_F(AudioRecorderSupervisionTest, DigitalZerosRaiseTheirAlarmUnlessTheDeviceIsMuted) {
  start();
  speak(6.0, 0.0f);
  EXPECT_TRUE(raised(Code::microphoneZeros));
  EXPECT_TRUE(
      warned("Your microphone is sending only digital silence (USB Mic, not muted). Trying to recover…"));
  EXPECT_EQ(RecorderWarning::classify(warnings_.back()), RecorderWarningKind::microphoneZeros);
  speak(3.0, 0.3f, backend_->stream("usb-mic")->isOpen() ? "usb-mic" : "builtin");
  EXPECT_TRUE(cleared(Code::microphoneZeros));
  recorder_->stopRecording();

  alarms_.clear();
  backend_->setMuted(1, true);
  start();
  speak(7.0, 0.0f);
  EXPECT_FALSE(raised(Code::microphoneZeros));
}

TEST_F(AudioRecorderSupervisionTest, MutingWritesSilenceAndKeepsTheTime) {
  start();
  speak(1.0);
  recorder_->setMicrophoneMuted(true);
  recorder_->setMicrophoneMuted(true);
  settle();
  EXPECT_TRUE(recorder_->published().isMicrophoneMuted);
  EXPECT_EQ(health()["microphone"]["muted"], true);
  speak(6.0);  // muted zeros are no digital-silence alarm
  EXPECT_FALSE(raised(Code::microphoneZeros));
  recorder_->setMicrophoneMuted(false);
  settle();
  recorder_->stopRecording();
  const auto transitions = health()["microphone"]["transitions"];
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_EQ(transitions[1]["reason"], "microphone-muted");
  EXPECT_EQ(transitions[2]["reason"], "microphone-unmuted");
  EXPECT_NEAR(recorder_->lastCaptureSummary()->audioSeconds, 7.0, 0.2);
  EXPECT_GT(health()["lastMixedAudioPeak"].get<double>(), -1);
}

TEST_F(AudioRecorderSupervisionTest, AMicrophoneChosenByHandDuringARecording) {
  start();
  speak(1.0);
  recorder_->selectMicrophone("builtin");
  settle();
  EXPECT_EQ(lastTransitionReason(), "user-selected");
  EXPECT_EQ(recorder_->published().currentMicrophoneName, "Built-in Microphone");
  // A choice that cannot be used rolls back, stored preference included.
  backend_->setDevices({testing::FakeCaptureBackend::device("usb-mic", 1, "USB Mic"),
                        testing::FakeCaptureBackend::device("builtin", 2, "Built-in Microphone", true),
                        testing::FakeCaptureBackend::device("broken", 3, "Broken Mic")});
  backend_->failOpening("broken", "device busy");
  recorder_->selectMicrophone("broken");
  settle();
  EXPECT_TRUE(warned("Could not switch microphone: device busy"));
  EXPECT_EQ(preferences_->stringValue(AudioInputDeviceManager::preferenceKey), "builtin");
  EXPECT_EQ(lastTransitionReason(), "selection-rollback");
}

TEST_F(AudioRecorderSupervisionTest, SystemAudioThatCannotStartIsRetriedAndRecovers) {
  backend_->setSystemAudioSource(std::nullopt);
  start();
  advance(0.1);
  const std::string stalled =
      "System audio is not being recorded (failed to start: The sound server gives no access to the audio "
      "output). The other participants are not being captured. Retrying…";
  EXPECT_TRUE(warned(stalled)) << (warnings_.empty() ? "" : warnings_.back());
  EXPECT_EQ(RecorderWarning::classify(stalled), RecorderWarningKind::systemAudioStall);
  advance(20);
  EXPECT_EQ(raisedCount(Code::systemAudioStalled), 1);  // once per episode, however many restarts
  EXPECT_EQ(std::count(warnings_.begin(), warnings_.end(), stalled), 1);
  EXPECT_GE(health()["systemAudioRecoveryAttempts"].get<int>(), 4);
  // The output comes back: the next restart starts the stream and audio flows again.
  backend_->setSystemAudioSource("output.monitor");
  advance(31);
  auto monitor = backend_->stream("output.monitor");
  ASSERT_TRUE(monitor);
  for (int i = 0; i < 30; ++i) {
    monitor->deliverTone(0.1, 0.2f, 1000);
    backend_->stream("usb-mic")->deliverTone(0.1, 0.1f);
    advance(0.1);
  }
  EXPECT_TRUE(cleared(Code::systemAudioStalled));
  EXPECT_NE(std::find(recoveries_.begin(), recoveries_.end(),
                      "System audio (the other participants) is being recorded again."),
            recoveries_.end());
  EXPECT_EQ(health()["systemAudioStarted"], true);
}

TEST_F(AudioRecorderSupervisionTest, SystemAudioWhoseStreamDiedIsNotReportedActive) {
  start();
  auto monitor = backend_->stream("output.monitor");
  ASSERT_TRUE(monitor);
  monitor->deliverTone(0.5, 0.2f);
  speak(0.5);
  monitor->end("the output went away");
  backend_->setSystemAudioSource(std::nullopt);
  settle();
  recorder_->stopRecording();
  const auto document = health();
  EXPECT_EQ(document["systemAudioStarted"], false);
  EXPECT_EQ(document["systemAudioEnabled"], true);
  EXPECT_EQ(raisedDetail(Code::systemAudioStalled).value_or("").find("(stopped: the output went away)") !=
                std::string::npos,
            true);
}

TEST_F(AudioRecorderSupervisionTest, ANewDefaultOutputRestartsSystemAudioOnItsMonitor) {
  start();
  EXPECT_EQ(backend_->openCount("output.monitor"), 1);
  backend_->setSystemAudioSource("headphones.monitor");
  backend_->setFormat("headphones.monitor", {44100, 2, platform::SampleFormat::float32});
  backend_->raise(platform::CaptureBackendEvent::defaultOutputChanged);
  settle();
  ASSERT_TRUE(backend_->stream("headphones.monitor"));
  EXPECT_FALSE(backend_->stream("output.monitor")->isOpen());
  advance(5);
  EXPECT_EQ(health()["lastSystemAudioRecoveryReason"], "the default audio output changed");
}

TEST_F(AudioRecorderSupervisionTest, SystemAudioOverflowingItsQueueIsReportedAsDropped) {
  start();
  auto monitor = backend_->stream("output.monitor");
  monitor->deliverTone(0.1, 0.2f);
  speak(0.2);
  // 31 s arrive at once while the microphone keeps its place: a second cannot wait.
  monitor->deliverTone(31, 0.2f, 440, 48000);
  speak(1.1);
  const std::string dropped = raisedDetail(Code::audioDropped).value_or("");
  EXPECT_TRUE(dropped.ends_with(" s of the other participants' audio was dropped before reaching disk."))
      << dropped;
  EXPECT_NEAR(std::stod(dropped), 1.0, 0.3);
  EXPECT_TRUE(RecorderWarning::classify("Low disk space: 1 GB") == RecorderWarningKind::diskSpace);
}

TEST_F(AudioRecorderSupervisionTest, LowAndCriticalDiskSpace) {
  start();
  setDiskBytes(900'000'000);
  speak(6.0);
  EXPECT_TRUE(
      warned("Low disk space: 900 MB available. Recording continues, but may fail if disk fills up."));
  setDiskBytes(99'000'000);
  speak(6.0);
  EXPECT_TRUE(warned(
      "Disk almost full: 99 MB left. Free up space now; Murmelvane keeps recording while it can write."));
  setDiskBytes(5'000'000'000);
  speak(6.0);
  EXPECT_TRUE(cleared(Code::diskProblem));
}

TEST_F(AudioRecorderSupervisionTest, WritesThatKeepFailingStopTheRecordingOnce) {
  start();
  speak(2.0);
  const auto size = fs::file_size(*recorder_->currentRecordingURL());
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = size;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  speak(31.0);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(raised(Code::recordingStopped));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(errors_[0].starts_with("Failed to write audio: Cannot write to recording.wav")) << errors_[0];
  EXPECT_EQ(health()["recordingHealthFailure"], errors_[0]);
  EXPECT_GT(health()["writeFailures"].get<int>(), 300);
}

TEST_F(AudioRecorderSupervisionTest, AMainThreadThatDoesNotAnswerIsReported) {
  start();
  scheduler_->advance(std::chrono::seconds(11));  // the main thread is not pumped meanwhile
  recorder_->waitUntilIdle();
  EXPECT_EQ(raisedDetail(Code::appUnresponsive),
            "Murmelvane has not responded for 10 s. Recording continues in the background.");
  platform::MainThread::pump();
  advance(1);
  EXPECT_TRUE(cleared(Code::appUnresponsive));
}

TEST_F(AudioRecorderSupervisionTest, LongSilenceIsAWarningAndThenAnEngineRestart) {
  start();
  speak(119.0, 0.0001f);
  EXPECT_FALSE(recorder_->published().currentWarning);
  speak(2.0, 0.0001f);
  ASSERT_TRUE(recorder_->published().currentWarning);
  EXPECT_TRUE(recorder_->published().currentWarning->starts_with(
      "No audible audio has been recorded for 120 seconds. Murmelvane is still writing the file."));
  EXPECT_TRUE(warnings_.empty());  // not a notification
  speak(60.0, 0.0001f, backend_->stream("usb-mic")->isOpen() ? "usb-mic" : "builtin");
  EXPECT_EQ(lastTransitionReason(), "No audible mixed audio for 180 seconds");
  // Audible audio again withdraws the warning.
  speak(1.0, 0.3f);
  EXPECT_FALSE(recorder_->published().currentWarning);
}

TEST_F(AudioRecorderSupervisionTest, EveryWarningIsClassifiedByItsFirstWords) {
  using Kind = RecorderWarningKind;
  EXPECT_EQ(RecorderWarning::classify("The selected microphone is not connected. Recording with X."),
            Kind::microphoneChange);
  EXPECT_EQ(RecorderWarning::classify("USB Mic disconnected. Recording continues with Built-in."),
            Kind::microphoneChange);
  EXPECT_EQ(RecorderWarning::classify("Microphone changed from A to B."), Kind::microphoneChange);
  EXPECT_EQ(RecorderWarning::classify("Switched to Built-in: A stopped sending audio."),
            Kind::microphoneChange);
  EXPECT_EQ(RecorderWarning::classify("Your microphone stopped sending audio (A, 7 s)."),
            Kind::microphoneStall);
  EXPECT_EQ(RecorderWarning::classify("No audible audio has been recorded for 120 seconds."),
            Kind::noAudibleAudio);
  EXPECT_EQ(RecorderWarning::classify("Murmelvane is not writing audio: nothing"), Kind::writeStall);
  EXPECT_EQ(RecorderWarning::classify("Something else"), Kind::other);
}

}  // namespace
}  // namespace murmelvane::app
