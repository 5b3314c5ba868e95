// The recorder on a real PulseAudio server of the test's own: the test source as microphone and a
// tone played into the default output, recorded together; and a recording process killed at
// random instants whose file WAV repair makes whole again; a microphone pulled out mid-recording,
// with another one left and with none; a data disk that stops answering for a few seconds.
// label: integration
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "app/audio/RecorderTestSupport.h"
#include "core/session/SettingsFile.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavReader.h"
#include "platform/audio/WavRepair.h"
#include "platform/audio/health/Seconds.h"
#include "support/PrivateMounts.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double zeroCrossingFrequency(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  std::size_t crossings = 0;
  for (std::size_t i = from + 1; i < std::min(to, samples.size()); ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / ((std::min(to, samples.size()) - from) / 16000.0);
}

float pulsePeakOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  float peak = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
    peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

std::vector<float> channel(const fs::path& path, int index) {
  platform::WavReader reader(path);
  std::vector<float> all;
  reader.read(static_cast<std::size_t>(reader.frameCount()), all);
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(index); i < all.size(); i += reader.channels())
    out.push_back(all[i]);
  return out;
}

class AudioRecorderPulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    platform::MainThread::resetForTesting();
    dataDirectory_ = home_.path() / "Recordings";
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", dataDirectory_.string()}}.dump());
    preferences_ =
        std::make_unique<platform::Preferences>(platform::Preferences::appDomain, home_.path() / "prefs");
    AudioRecorder::Dependencies dependencies;
    dependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests");
    dependencies.preferences = preferences_.get();
    dependencies.tasks = tasks_;
    recorder_ = AudioRecorder::create(std::move(dependencies));
  }
  void TearDown() override {
    if (recorder_ && recorder_->published().isRecording) recorder_->stopRecording();
    recorder_.reset();
    platform::MainThread::pump();
  }
  // Real time passes while the main thread answers the recorder.
  void run(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    murmelvane::testing::pumpUntil([&] { return std::chrono::steady_clock::now() >= end; },
                                    static_cast<int>(duration.count()) + 1000);
  }

  testing::TemporaryHome home_;
  testing::PrivatePulseAudio pulse_;
  fs::path dataDirectory_;
  std::unique_ptr<platform::Preferences> preferences_;
  platform::TaskRoot tasks_;
  std::shared_ptr<AudioRecorder> recorder_;
};

TEST_F(AudioRecorderPulseTest, RecordsTheMicrophoneAndWhatTheOutputPlays) {
  const fs::path tone = home_.path() / "tone.wav";
  testing::writeWav(tone, testing::tone(2.0, 0.5f, 1000, 48000), 48000);
  recorder_->writesStereoChannelSidecar = true;
  const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
  // The test server's sinks begin to deliver a moment after a stream opens; the tone is played
  // once the recording holds a second of audio.
  murmelvane::testing::pumpUntil([&] { return fs::file_size(wav) > 44 + 32000; }, 20'000);
  std::thread player([&] { pulse_.play(tone); });
  run(2500ms);
  player.join();
  run(1000ms);
  recorder_->stopRecording();
  const auto summary = *recorder_->lastCaptureSummary();
  EXPECT_EQ(summary.microphoneName, "Microphone");
  EXPECT_LE(summary.audioSeconds, summary.recordedSeconds + 0.2);  // never more audio than time

  const fs::path session = wav.parent_path();
  const auto local = channel(session / ".channels" / "channels.wav", 0);
  const auto remote = channel(session / ".channels" / "channels.wav", 1);
  const auto mixed = channel(wav, 0);
  ASSERT_EQ(local.size(), mixed.size());
  // Where the remote side carries the tone.
  std::size_t first = remote.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < remote.size(); ++i) {
    if (std::fabs(remote[i]) > 0.25f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  EXPECT_NEAR((last - first) / 16000.0, 2.0, 0.1);  // the whole tone, without a gap or a stretch
  EXPECT_GT(first, 16000u - 1000u);                 // nothing of it before it played
  EXPECT_NEAR(zeroCrossingFrequency(remote, first + 1600, last - 1600), 1000, 30);
  EXPECT_NEAR(pulsePeakOf(remote, first, last), 0.5, 0.05);
  EXPECT_LT(pulsePeakOf(remote, 0, first - 800), 0.01);
  // The microphone is the 440 Hz tone throughout, and both are in the mix.
  EXPECT_NEAR(zeroCrossingFrequency(local, 1600, local.size() - 1600), 440, 15);
  EXPECT_GT(pulsePeakOf(mixed, first, last), pulsePeakOf(local, first, last) + 0.2);

  const auto activity = platform::JsonFile::readObject(session / ".channels" / "activity.json").object;
  EXPECT_EQ(activity["status"], "stopped");
  const auto& bins = activity["bins"];
  const std::size_t toneBin = (first + last) / 2 / 4000;
  ASSERT_GT(bins.size(), toneBin);
  EXPECT_EQ(bins[toneBin]["remote"]["active"], true);
  EXPECT_EQ(bins[toneBin]["local"]["active"], true);
  EXPECT_EQ(bins[1]["remote"]["active"], false);
  EXPECT_EQ(bins[1]["local"]["active"], true);
  const auto health = platform::JsonFile::readObject(session / ".recording-health.json").object;
  EXPECT_EQ(health["status"], "stopped");
  EXPECT_EQ(health["systemAudioEnabled"], true);
  EXPECT_GT(health["totalSystemAudioBuffers"].get<int>(), 0);
  EXPECT_EQ(health["totalSystemAudioFramesDropped"], 0);
}

// With nothing played, the test server's output renders its monitor in long blocks, ahead of the
// clock: the recording holds the time that was recorded, never the blocks rendered ahead. (A server
// that wakes its sources late delivers less, which is audio never captured: only the upper bound is
// the recorder's to keep.)
TEST_F(AudioRecorderPulseTest, TheRecordingHoldsNoMoreThanTheTimeRecordedWhenNothingPlays) {
  for (const auto duration : {3000ms, 6000ms}) {
    const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
    run(duration);
    recorder_->stopRecording();
    const auto summary = *recorder_->lastCaptureSummary();
    const double fileSeconds = static_cast<double>(platform::WavReader(wav).frameCount()) / 16000.0;
    EXPECT_LE(fileSeconds, summary.recordedSeconds * 1.005 + 0.1) << "recorded " << summary.recordedSeconds;
    EXPECT_GT(fileSeconds, 0.5);
    EXPECT_NEAR(summary.audioSeconds, fileSeconds, 1e-3);
    platform::MainThread::pump();
  }
}

TEST_F(AudioRecorderPulseTest, TellsAnyThreadWhichSideIsAudibleNow) {
  using Activity = platform::LiveAudioChannelActivity;
  const fs::path tone = home_.path() / "tone.wav";
  testing::writeWav(tone, testing::tone(3.0, 0.5f, 1000, 48000), 48000);
  EXPECT_EQ(recorder_->liveChannelActivity(), Activity::unknown);  // nothing measured yet
  // A reader of its own, as the call-window tracker reads it: each change it sees, in order.
  std::atomic<bool> reading{true};
  std::mutex seenLock;
  std::vector<Activity> seen;
  std::thread reader([&] {
    while (reading) {
      const Activity now = recorder_->liveChannelActivity();
      {
        std::lock_guard lock(seenLock);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  auto hasSeen = [&](Activity activity) {
    std::lock_guard lock(seenLock);
    return std::find(seen.begin(), seen.end(), activity) != seen.end();
  };
  const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
  // The test source speaks on the microphone side only until the output plays the tone.
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return hasSeen(Activity::local); }, 20'000));
  EXPECT_FALSE(hasSeen(Activity::both));
  std::thread player([&] { pulse_.play(tone); });
  EXPECT_TRUE(murmelvane::testing::pumpUntil([&] { return hasSeen(Activity::both); }, 20'000));
  player.join();
  recorder_->stopRecording();
  EXPECT_EQ(recorder_->liveChannelActivity(), Activity::unknown);  // a stopped recording says nothing
  reading = false;
  reader.join();
  std::lock_guard lock(seenLock);
  EXPECT_EQ(seen.front(), Activity::unknown);
}

// The child side of the crash test: records until it is killed.
TEST(AudioRecorderCrashChild, RecordsUntilKilled) {
  const char* report = std::getenv("MURMELVANE_RECORDER_CHILD_REPORT");
  if (report == nullptr) GTEST_SKIP() << "runs only as the child of the crash test";
  platform::MainThread::resetForTesting();
  platform::Preferences preferences(platform::Preferences::appDomain);
  platform::TaskRoot tasks;
  AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane crash test");
  dependencies.preferences = &preferences;
  dependencies.tasks = tasks;
  auto recorder = AudioRecorder::create(std::move(dependencies));
  const double askedAt = platform::Dates::secondsSince1970(std::chrono::system_clock::now());
  const fs::path wav = recorder->startRecording(SettingsFile::dataDirectory());
  // The report names the file, the moment audio first reached it and the moment the start was asked.
  murmelvane::testing::pumpUntil([&] { return fs::file_size(wav) > 44; }, 30'000);
  const std::string partial = std::string(report) + ".partial";
  {
    std::ofstream out(partial);
    out << wav.string() << "\n"
        << std::to_string(platform::Dates::secondsSince1970(std::chrono::system_clock::now())) << "\n"
        << std::to_string(askedAt) << "\n";
  }
  fs::rename(partial, report);
  murmelvane::testing::pumpUntil([] { return false; }, 600'000);
}

TEST_F(AudioRecorderPulseTest, ARecordingKilledAtAnyInstantIsWholeAfterRepair) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(1200, 4500);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int round = 0; round < 3; ++round) {
    const fs::path report = home_.path() / ("child-" + std::to_string(round) + ".txt");
    std::vector<std::string> arguments{fs::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=AudioRecorderCrashChild.RecordsUntilKilled"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back("MURMELVANE_RECORDER_CHILD_REPORT=" + report.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    for (int i = 0; i < 400 && !fs::exists(report); ++i) std::this_thread::sleep_for(50ms);
    std::ifstream in(report);
    std::string wavPath;
    double startedAt = 0;  // when the first audio reached the file
    ASSERT_TRUE(std::getline(in, wavPath)) << "the child did not start recording";
    in >> startedAt;

    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    const double killedAt = platform::Dates::secondsSince1970(std::chrono::system_clock::now());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double recorded = killedAt - startedAt;  // audio since the first block reached the file

    // The header, which the writer's syncs bring up to the audio already on storage, describes all
    // but the last two seconds at most; the repair finds the rest.
    const auto before = platform::WavFile::readHeader(wavPath);
    EXPECT_GT(before.dataSize / 32000.0, recorded - 2.1) << "round " << round;
    const auto outcome = platform::WavRepair::repair(wavPath);
    const double repaired = outcome.durationSeconds;
    EXPECT_GT(repaired, recorded - 1.0) << "round " << round;
    // The child notices its first audio a moment late, more so on a busy machine.
    EXPECT_LT(repaired, recorded + 1.0) << "round " << round;
    const auto health =
        platform::JsonFile::readObject(fs::path(wavPath).parent_path() / ".recording-health.json").object;
    EXPECT_EQ(health["isRecording"], true);
    // The writer is gone: a reader of the health file can tell.
    auto identity = platform::RecordingWriterIdentity::from(health);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->pid, child);
    EXPECT_FALSE(identity->isAlive());
  }
}


// A microphone taken away mid-recording, as a headset is pulled out: the server ends our stream on
// it (we never let it move the stream by itself), and what follows depends on what is left.
class AudioRecorderPulledMicrophoneTest : public AudioRecorderPulseTest {
 protected:
  void SetUp() override {
    AudioRecorderPulseTest::SetUp();
    if (IsSkipped()) return;
    recorder_->setOnAlarmEvent([this](const RecordingAlarmEvent& event) {
      std::lock_guard lock(mutex_);
      alarms_.push_back(event);
    });
    recorder_->onRecordingWarning = [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      warnings_.push_back(text);
    };
    recorder_->onRecordingRecovered = [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      recoveries_.push_back(text);
    };
  }
  // A headset carrying the test tone, the system's default input while it is plugged in.
  int plugInHeadset() {
    const int module = pulse_.plugInMicrophone("headset", "Headset");
    pulse_.pactl({"set-default-source", "headset"});
    return module;
  }
  std::vector<RecordingAlarmEvent> alarms() {
    std::lock_guard lock(mutex_);
    return alarms_;
  }
  std::vector<std::string> warnings() {
    std::lock_guard lock(mutex_);
    return warnings_;
  }
  std::vector<std::string> recoveries() {
    std::lock_guard lock(mutex_);
    return recoveries_;
  }
  std::optional<RecordingAlarmEvent> lastEventOf(RecordingAlarmCode code) {
    std::optional<RecordingAlarmEvent> last;
    for (const auto& event : alarms()) {
      if (event.code == code) last = event;
    }
    return last;
  }
  bool isRaised(RecordingAlarmCode code) {
    const auto last = lastEventOf(code);
    return last && last->kind == RecordingAlarmEvent::Kind::raised;
  }
  // The file holds at least `frames` and its last half second is the test microphone's 440 Hz tone.
  static bool endsWithTheTone(const fs::path& wav, std::size_t frames) {
    const auto samples = channel(wav, 0);
    if (samples.size() < std::max<std::size_t>(frames, 8000)) return false;
    const std::size_t from = samples.size() - 8000;
    return pulsePeakOf(samples, from, samples.size()) > 0.25f &&
           std::fabs(zeroCrossingFrequency(samples, from, samples.size()) - 440) < 15;
  }
  bool waitFor(const std::function<bool()>& condition) {
    return murmelvane::testing::pumpUntil(condition, 30'000);
  }
  std::vector<std::string> transitionReasons(const fs::path& wav) {
    const auto health = platform::JsonFile::readObject(wav.parent_path() / ".recording-health.json").object;
    std::vector<std::string> reasons;
    for (const auto& transition : health["microphone"]["transitions"])
      reasons.push_back(transition["name"].get<std::string>() + ": " + transition["reason"].get<std::string>());
    return reasons;
  }

  std::mutex mutex_;
  std::vector<RecordingAlarmEvent> alarms_;
  std::vector<std::string> warnings_;
  std::vector<std::string> recoveries_;
};

// Another microphone is left: the server names it the default input, the recorder moves there at
// once and says so in a warning; the recorder itself raises no alarm (nothing is lost) and the
// recording goes on with the tone of the remaining microphone.
TEST_F(AudioRecorderPulledMicrophoneTest, WithAnotherMicrophoneLeftTheRecordingMovesThereAndSaysSo) {
  const int headset = plugInHeadset();
  const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
  ASSERT_TRUE(waitFor([&] { return fs::file_size(wav) > 44 + 32000; }));
  EXPECT_EQ(recorder_->published().currentMicrophoneName, "Headset");

  pulse_.unloadModule(headset);
  ASSERT_TRUE(waitFor([&] { return !warnings().empty(); }));
  EXPECT_EQ(warnings(), std::vector<std::string>{"Microphone changed from Headset to Microphone."});
  ASSERT_TRUE(waitFor([&] { return recorder_->published().currentMicrophoneName == "Microphone"; }));
  // The remaining microphone's tone reaches the file (the test server's new streams begin to
  // deliver a moment after they open; meanwhile the system audio is written alone).
  const std::size_t framesAtTheChange = channel(wav, 0).size();
  ASSERT_TRUE(waitFor([&] { return endsWithTheTone(wav, framesAtTheChange + 16000); }));
  EXPECT_TRUE(alarms().empty()) << alarms().front().detail;
  EXPECT_EQ(recorder_->published().currentWarning, "Microphone changed from Headset to Microphone.");
  recorder_->stopRecording();

  EXPECT_EQ(transitionReasons(wav),
            (std::vector<std::string>{"Headset: recording-started", "Microphone: audio-configuration-changed"}));
  EXPECT_EQ(recorder_->lastCaptureSummary()->microphoneName, "Microphone");
}

// No microphone is left: the rebuild finds no input device, which raises the critical stall alarm
// at once and keeps retrying on the repair back-off; the third failed attempt reports the
// microphone lost. A microphone plugged in again is taken up by the next retry, and its audio
// clears both alarms.
TEST_F(AudioRecorderPulledMicrophoneTest, WithNoMicrophoneLeftTheStallIsAnAlarmUntilOneComesBack) {
  pulse_.unloadModule(pulse_.moduleOf("microphone"));
  const int headset = plugInHeadset();
  const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
  ASSERT_TRUE(waitFor([&] { return fs::file_size(wav) > 44 + 32000; }));

  pulse_.unloadModule(headset);
  ASSERT_TRUE(waitFor([&] { return isRaised(RecordingAlarmCode::microphoneStalled); }));
  const auto stalled = *lastEventOf(RecordingAlarmCode::microphoneStalled);
  EXPECT_EQ(stalled.severity, RecordingAlarmSeverity::critical);
  EXPECT_TRUE(stalled.detail.starts_with("Your microphone stopped sending audio (Headset could not be restarted: "))
      << stalled.detail;
  EXPECT_TRUE(stalled.detail.ends_with(" Retrying…")) << stalled.detail;
  ASSERT_TRUE(waitFor([&] { return isRaised(RecordingAlarmCode::microphoneUnrecoverable); }));
  EXPECT_EQ(lastEventOf(RecordingAlarmCode::microphoneUnrecoverable)->detail,
            "Your microphone could not be recovered after 3 attempts. Recording continues with the other "
            "participants only. Murmelvane keeps trying.");
  // Each problem is told once, however often the repair retries meanwhile.
  ASSERT_TRUE(waitFor([&] { return warnings().size() >= 2; }));
  EXPECT_TRUE(warnings()[0].starts_with("Your microphone stopped sending audio (Headset could not be restarted"));
  EXPECT_TRUE(warnings()[1].starts_with("Your microphone could not be recovered after 3 attempts."));

  plugInHeadset();
  ASSERT_TRUE(waitFor([&] {
    return !isRaised(RecordingAlarmCode::microphoneStalled) && !isRaised(RecordingAlarmCode::microphoneUnrecoverable);
  }));
  EXPECT_EQ(lastEventOf(RecordingAlarmCode::microphoneStalled)->detail, "Headset is sending audio again.");
  ASSERT_TRUE(waitFor([&] { return !recoveries().empty(); }));
  EXPECT_EQ(recoveries().front(), "Audio is being recorded again with Headset.");
  EXPECT_EQ(warnings().size(), 2u);
  // Its tone is in the file again.
  const std::size_t framesAtTheRecovery = channel(wav, 0).size();
  ASSERT_TRUE(waitFor([&] { return endsWithTheTone(wav, framesAtTheRecovery + 8000); }));
  recorder_->stopRecording();
  const auto reasons = transitionReasons(wav);
  ASSERT_GE(reasons.size(), 2u);
  EXPECT_EQ(reasons.front(), "Headset: recording-started");
  EXPECT_TRUE(reasons.back().starts_with("Headset: ")) << reasons.back();
}

// The child half: runs only inside the namespace the test below makes. The test source's tone is
// the microphone; the data disk stops answering (frozen: every write waits) for three seconds, as an
// external disk spinning up does, and the capture goes on in memory meanwhile.
TEST_F(AudioRecorderPulseTest, FrozenDiskChildTakesTheMicrophoneInWhileTheDiskDoesNotAnswer) {
  const auto disk = testing::FailingDisk::current();
  if (!disk) GTEST_SKIP() << "runs only as the child of the frozen-disk test";
  const fs::path wav = recorder_->startRecording(disk->mountPoint / "Recordings");
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return testing::recordedSeconds(wav) >= 2.0; }, 20'000));
  {
    const testing::FailingDisk::Frozen frozen(*disk, std::chrono::seconds(20));
    ASSERT_TRUE(frozen.held());
    run(3000ms);
    EXPECT_FALSE(recorder_->published().currentWarning) << "nothing lost yet, nothing to tell";
  }
  run(2000ms);
  recorder_->stopRecording();
  ASSERT_TRUE(
      murmelvane::testing::pumpUntil([&] { return recorder_->lastCaptureSummary().has_value(); }, 30'000));
  const auto summary = *recorder_->lastCaptureSummary();
  EXPECT_EQ(summary.notWrittenSeconds, 0);
  EXPECT_EQ(summary.result(), "complete");
  const double fileSeconds = static_cast<double>(platform::WavReader(wav).frameCount()) / 16000.0;
  EXPECT_NEAR(summary.audioSeconds, fileSeconds, 1e-3);
  // Every second of the run is in the file: the 3 s of the stall, too.
  EXPECT_GE(fileSeconds, 6.5) << "recorded " << summary.recordedSeconds;
  EXPECT_LE(fileSeconds, summary.recordedSeconds * 1.005 + 0.1) << "recorded " << summary.recordedSeconds;
  EXPECT_LE(testing::secondsWithoutTone(wav), 0.3) << "the microphone is whole across the stall";
  const auto health = platform::JsonFile::readObject(wav.parent_path() / ".recording-health.json").object;
  EXPECT_EQ(health["status"], "stopped");
}

TEST(AudioRecorderFrozenDisk, TheMicrophoneIsWholeAcrossADataDiskThatStopsAnswering) {
  platform::TempDir base;
  const auto ran = testing::FailingDisk::runChild(
      "AudioRecorderPulseTest.FrozenDiskChildTakesTheMicrophoneInWhileTheDiskDoesNotAnswer", base.path(),
      512);
  if (!ran) GTEST_SKIP() << "no private mount namespace or loop device here (the test needs root)";
  murmelvane::testing::expectChildPassed(*ran);
}

}  // namespace
}  // namespace murmelvane::app
