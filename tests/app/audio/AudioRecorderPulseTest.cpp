// The recorder on a real PulseAudio server of the test's own: the test source as microphone and a
// tone played into the default output, recorded together; and a recording process killed at
// random instants whose file WAV repair makes whole again.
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
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/RecordingWriterIdentity.h"
#include "platform/audio/WavReader.h"
#include "platform/audio/WavRepair.h"
#include "platform/audio/health/Seconds.h"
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
    platform::MainThread::pumpUntil([&] { return std::chrono::steady_clock::now() >= end; },
                                    static_cast<int>(duration.count()) + 1000);
  }

  testing::TemporaryHome home_;
  testing::PrivatePulseAudio pulse_;
  fs::path dataDirectory_;
  std::unique_ptr<platform::Preferences> preferences_;
  std::shared_ptr<AudioRecorder> recorder_;
};

TEST_F(AudioRecorderPulseTest, RecordsTheMicrophoneAndWhatTheOutputPlays) {
  const fs::path tone = home_.path() / "tone.wav";
  testing::writeWav(tone, testing::tone(2.0, 0.5f, 1000, 48000), 48000);
  recorder_->writesStereoChannelSidecar = true;
  const fs::path wav = recorder_->startRecording(SettingsFile::dataDirectory());
  // The test server's sinks begin to deliver a moment after a stream opens; the tone is played
  // once the recording holds a second of audio.
  platform::MainThread::pumpUntil([&] { return fs::file_size(wav) > 44 + 32000; }, 20'000);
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
  EXPECT_TRUE(platform::MainThread::pumpUntil([&] { return hasSeen(Activity::local); }, 20'000));
  EXPECT_FALSE(hasSeen(Activity::both));
  std::thread player([&] { pulse_.play(tone); });
  EXPECT_TRUE(platform::MainThread::pumpUntil([&] { return hasSeen(Activity::both); }, 20'000));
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
  AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane crash test");
  dependencies.preferences = &preferences;
  auto recorder = AudioRecorder::create(std::move(dependencies));
  const double askedAt = platform::Dates::secondsSince1970(std::chrono::system_clock::now());
  const fs::path wav = recorder->startRecording(SettingsFile::dataDirectory());
  // The report names the file, the moment audio first reached it and the moment the start was asked.
  platform::MainThread::pumpUntil([&] { return fs::file_size(wav) > 44; }, 30'000);
  const std::string partial = std::string(report) + ".partial";
  {
    std::ofstream out(partial);
    out << wav.string() << "\n"
        << std::to_string(platform::Dates::secondsSince1970(std::chrono::system_clock::now())) << "\n"
        << std::to_string(askedAt) << "\n";
  }
  fs::rename(partial, report);
  platform::MainThread::pumpUntil([] { return false; }, 600'000);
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

    // The header, kept current while recording, already describes all but the last moment.
    const auto before = platform::WavFile::readHeader(wavPath);
    EXPECT_GT(before.dataSize / 32000.0, recorded - 1.1) << "round " << round;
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

}  // namespace
}  // namespace murmelvane::app
