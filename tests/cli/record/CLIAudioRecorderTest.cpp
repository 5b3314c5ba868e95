// The tool's recorder on the scripted backend and a clock of the test's own: the health checks and
// their messages on a timeline, the disk limits, the silence and system-audio warnings, a system
// stream that dies, and the end of a recording that keeps what was still buffered.
// label: unit
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/Output.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/RecordingRun.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/audio/WavFile.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Level = CLIAudioRecorder::HealthEvent::Level;
using platform::Json;
using testing::FakeCaptureBackend;

class CLIAudioRecorderTest : public ::testing::Test {
 protected:
  CLIAudioRecorderTest() {
    backend_->setDevices({FakeCaptureBackend::device("mic", 1, "Microphone")});
    backend_->setDefaultInput("mic");
    backend_->setFormat("mic", {48000, 1, platform::SampleFormat::float32});
    backend_->setFormat("output.monitor", {44100, 2, platform::SampleFormat::float32});
    fs::create_directories(folder());
  }

  fs::path folder() const { return home_.path() / "session"; }

  std::unique_ptr<CLIAudioRecorder> make(bool systemAudio, bool activity = false) {
    CLIAudioRecorder::Dependencies dependencies;
    dependencies.backend = backend_;
    dependencies.clock = &clock_;
    dependencies.availableDiskBytes = [this](const fs::path&) { return disk_; };
    return std::make_unique<CLIAudioRecorder>(folder() / "recording.wav", systemAudio, false, activity,
                                              std::move(dependencies));
  }

  Json health() const {
    return platform::JsonFile::parse(testing::readFile(folder() / ".recording-health.json"));
  }
  std::shared_ptr<FakeCaptureBackend::Stream> microphone() const { return backend_->stream("mic"); }
  std::shared_ptr<FakeCaptureBackend::Stream> system() const { return backend_->stream("output.monitor"); }

  // One more second of the timeline, with a second of the microphone.
  void second(CLIAudioRecorder& recorder, float amplitude = 0.3f) {
    clock_.advance(1s);
    microphone()->deliverTone(1, amplitude);
    recorder.waitUntilIdle();
  }

  static std::vector<std::string> messages(const std::vector<CLIAudioRecorder::HealthEvent>& events,
                                           Level level) {
    std::vector<std::string> found;
    for (const auto& event : events)
      if (event.level == level) found.push_back(event.message);
    return found;
  }

  testing::TemporaryHome home_;
  std::shared_ptr<FakeCaptureBackend> backend_ = std::make_shared<FakeCaptureBackend>();
  platform::FakeClock clock_;
  std::optional<std::int64_t> disk_ = 50'000'000'000;
};

TEST_F(CLIAudioRecorderTest, MissingMicrophoneBuffersFailAfterTheStartupGraceAndAtEveryLaterCheck) {
  auto recorder = make(false);
  EXPECT_TRUE(recorder->checkHealth(10).empty());  // not started: nothing, no file
  EXPECT_FALSE(fs::exists(folder() / ".recording-health.json"));
  recorder->start();
  EXPECT_EQ(health()["status"], "recording-started");
  clock_.advance(7900ms);
  EXPECT_TRUE(recorder->checkHealth(7.9).empty());
  EXPECT_EQ(health()["status"], "recording");
  clock_.advance(100ms);
  const auto events = recorder->checkHealth(8);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, Level::error);
  EXPECT_EQ(events[0].message, "No microphone audio buffers have arrived after 8 seconds.");
  EXPECT_EQ(health()["status"], "failed");
  EXPECT_EQ(health()["error"], events[0].message);
  ASSERT_TRUE(recorder->recordingError());
  EXPECT_EQ(recorder->recordingError()->description(), events[0].message);
  clock_.advance(5s);
  EXPECT_EQ(messages(recorder->checkHealth(13), Level::error),
            std::vector<std::string>{"No microphone audio buffers have arrived after 13 seconds."});
  // The first failure stays the recording's error.
  EXPECT_EQ(recorder->recordingError()->description(), events[0].message);
  recorder->stop();
}

TEST_F(CLIAudioRecorderTest, DiskLimits) {
  auto recorder = make(false);
  recorder->start();
  disk_ = 900LL * 1'048'576;
  EXPECT_EQ(messages(recorder->checkHealth(1), Level::warning),
            std::vector<std::string>{"Disk space is low (900 MB available)."});
  EXPECT_TRUE(recorder->checkHealth(2).empty());  // once per recording
  disk_.reset();                                  // unreadable: the disk is not checked
  EXPECT_TRUE(recorder->checkHealth(3).empty());
  disk_ = 99LL * 1'048'576;
  const auto events = recorder->checkHealth(30);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message,
            "Disk space is critically low (99 MB available). Recording cannot continue safely.");
  EXPECT_EQ(events[0].level, Level::error);
  recorder->stop();
}

TEST_F(CLIAudioRecorderTest, AWriteStallFailsAndLongSilenceWarnsOnce) {
  auto recorder = make(false);
  recorder->start();
  second(*recorder);
  const auto written = health()["totalFramesWritten"];
  EXPECT_TRUE(recorder->checkHealth(8).empty());
  EXPECT_GT(health()["totalFramesWritten"].get<std::int64_t>(), 15000);
  EXPECT_NE(written, health()["totalFramesWritten"]);  // the check's snapshot is fresh
  clock_.advance(11s);
  EXPECT_TRUE(recorder->checkHealth(12).empty());
  clock_.advance(1s);
  EXPECT_EQ(messages(recorder->checkHealth(13), Level::error),
            std::vector<std::string>{"Audio writing stalled for 12 seconds."});
  recorder->stop();

  // A fresh recording of near silence: one warning, at the first check two minutes after the start.
  backend_ = std::make_shared<FakeCaptureBackend>();
  backend_->setDevices({FakeCaptureBackend::device("mic", 1, "Microphone")});
  backend_->setDefaultInput("mic");
  fs::remove_all(folder());
  fs::create_directories(folder());
  auto quiet = make(false);
  quiet->start();
  std::vector<std::string> warnings;
  for (int at = 1; at <= 135; ++at) {
    second(*quiet, 0.0001f);
    if (at % 5 == 0) {
      const auto events = quiet->checkHealth(at);
      EXPECT_TRUE(messages(events, Level::error).empty()) << at;
      for (const auto& message : messages(events, Level::warning))
        warnings.push_back(std::to_string(at) + " " + message);
    }
  }
  EXPECT_EQ(warnings,
            std::vector<std::string>{"120 No audible audio has been recorded for 120 seconds. Recording is "
                                     "still writing the file."});
  quiet->stop();
}

TEST_F(CLIAudioRecorderTest, ASystemStreamThatDiesIsNotActiveAndWarnsOnce) {
  auto recorder = make(true);
  recorder->start();
  ASSERT_TRUE(system());
  EXPECT_TRUE(recorder->systemAudioActive());
  second(*recorder);
  system()->deliverTone(1, 0.2f);
  recorder->waitUntilIdle();
  system()->end("the server went away");
  EXPECT_FALSE(recorder->systemAudioActive());
  std::vector<std::string> warnings;
  for (int at = 2; at <= 40; ++at) {
    second(*recorder);
    if (at % 5 == 0) {
      const auto events = recorder->checkHealth(at);
      EXPECT_TRUE(messages(events, Level::error).empty()) << at;
      for (const auto& message : messages(events, Level::warning))
        warnings.push_back(std::to_string(at) + " " + message);
    }
  }
  // The last system buffer came at 1 s: the first check 20 s later is at 25 s.
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "25 System audio capture has not delivered audio buffers for 24 seconds. "
                          "Recording continues with microphone audio."});
  EXPECT_EQ(health()["systemAudioActive"], false);
  recorder->stop();
}

TEST_F(CLIAudioRecorderTest, TheEndKeepsWhatWasStillBufferedAndSystemAudioWithoutMicrophone) {
  auto recorder = make(true, true);
  recorder->start();
  // The microphone delivers nothing; the system audio still reaches the file.
  for (int i = 0; i < 3; ++i) {
    clock_.advance(1s);
    system()->deliverTone(1, 0.2f);
    recorder->waitUntilIdle();
  }
  recorder->stop();
  const auto header = platform::WavFile::readHeader(folder() / "recording.wav");
  EXPECT_NEAR(header.dataSize / 2.0, 3 * 16000, 200);
  const Json state = health();
  EXPECT_EQ(state["status"], "stopped");
  EXPECT_EQ(state["totalInputBuffers"], 0);
  EXPECT_EQ(state["audioFileFrames"], state["totalFramesWritten"]);
  const Json activity = platform::JsonFile::parse(testing::readFile(folder() / ".channels/activity.json"));
  EXPECT_EQ(activity["status"], "stopped");
  ASSERT_EQ(activity["bins"].size(), 3u);
  for (const auto& bin : activity["bins"]) EXPECT_EQ(bin["dominant"], "remote");
  // After the stop the checks report nothing and leave the file as it was.
  const std::string before = testing::readFile(folder() / ".recording-health.json");
  clock_.advance(30s);
  EXPECT_TRUE(recorder->checkHealth(60).empty());
  EXPECT_EQ(testing::readFile(folder() / ".recording-health.json"), before);
}

// The network sets the clock back an hour six seconds in (NTP after a boot or a resume), and a person
// sets it half an hour forward four seconds later: the recording keeps all fourteen seconds, its
// length is the time it ran, and no step passes for a stall or a long silence.
TEST_F(CLIAudioRecorderTest, AWallClockSteppedBackAndForthKeepsEveryFrame) {
  auto recorder = make(false);
  recorder->start();
  std::vector<std::string> problems;
  for (int at = 1; at <= 14; ++at) {
    if (at == 7) clock_.set(clock_.now() - 1h);
    if (at == 11) clock_.set(clock_.now() + 30min);
    second(*recorder);
    for (const auto& event : recorder->checkHealth(at))
      problems.push_back(std::to_string(at) + " " + event.message);
  }
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_NEAR(health()["effectiveDurationSeconds"].get<double>(), 14, 0.01);
  recorder->stop();
  EXPECT_FALSE(recorder->recordingError());
  EXPECT_FALSE(recorder->finalWriteError());
  // Every frame the microphone delivered.
  EXPECT_DOUBLE_EQ(recorder->writtenSeconds(), 14);
  const auto header = platform::WavFile::readHeader(folder() / "recording.wav");
  EXPECT_EQ(header.dataSize, 14u * 16000 * 2);
  EXPECT_NEAR(health()["effectiveDurationSeconds"].get<double>(), 14, 0.01);
  // Stamped by the wall clock as it reads now.
  EXPECT_EQ(health()["updatedAt"], platform::Dates::iso8601(clock_.now()));
}

// The final state that does not land would let the next launch take the stop for a crash: the
// command fails, naming the file and why, instead of reporting a success.
TEST_F(CLIAudioRecorderTest, AFinalStateThatCannotBeWrittenFailsTheCommand) {
  auto recorder = make(false);
  recorder->start();
  second(*recorder);
  // Something that is not a file where the health file goes (root writes past modes, not past this).
  fs::remove(folder() / ".recording-health.json");
  fs::create_directories(folder() / ".recording-health.json" / "in-the-way");
  recorder->stop();
  EXPECT_FALSE(recorder->recordingError());
  ASSERT_TRUE(recorder->finalWriteError());
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(
      RecordingRun::failOnRecordingError(*recorder, Json::object(), 1, "now", true, "Recording failed:"),
      CommandFailure);
  const auto report = platform::JsonFile::parse(::testing::internal::GetCapturedStdout());
  const std::string error = report["error"].get<std::string>();
  EXPECT_TRUE(
      error.starts_with("The recording's final state could not be written (.recording-health.json): Could "
                        "not write "))
      << error;
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_FALSE(report.contains("fileSizeMB"));
}

// A source may hand a new stream audio ahead of the clock (the test sound server's source renders
// two seconds at a time; its output monitor starts two seconds late). The file never runs ahead of
// the time recorded, and a recording stopped after four seconds holds four seconds, not six.
TEST_F(CLIAudioRecorderTest, TheFileHoldsTheTimeItRanNotTheAudioAheadOfIt) {
  auto recorder = make(true);
  recorder->start();
  // Seconds of audio in the file so far: its data after the 44-byte header.
  const auto frames = [this] {
    return static_cast<double>(fs::file_size(folder() / "recording.wav") - 44) / 2 / 16000;
  };
  microphone()->deliverTone(2, 0.3f);
  recorder->waitUntilIdle();
  EXPECT_LE(frames(), 0.11);
  for (int second = 1; second <= 4; ++second) {
    clock_.advance(1s);
    if (second % 2 == 0) microphone()->deliverTone(2, 0.3f);
    if (second >= 2) system()->deliverTone(1, 0.2f);
    recorder->waitUntilIdle();
    EXPECT_LE(frames(), second * 1.005 + 0.11) << second;
  }
  recorder->stop();
  EXPECT_NEAR(frames(), 4.0, 0.15);
  EXPECT_EQ(health()["audioFileFrames"], health()["totalFramesWritten"]);
}

// The meeting's sound goes where the user sends it: after a switch of the default output the system
// audio comes from the new output's monitor, and the file and its followers keep one timeline.
TEST_F(CLIAudioRecorderTest, SystemAudioFollowsTheDefaultOutputAndFollowersGetWhatIsWritten) {
  backend_->setFormat("headphones.monitor", {48000, 2, platform::SampleFormat::float32});
  auto recorder = make(true);
  std::vector<std::pair<std::int64_t, std::size_t>> chunks;
  std::mutex chunksLock;
  const auto token =
      recorder->liveAudio().addConsumer([&](std::int64_t first, std::span<const float> samples) {
        std::lock_guard lock(chunksLock);
        chunks.emplace_back(first, samples.size());
      });
  recorder->start();
  for (int i = 0; i < 2; ++i) {
    clock_.advance(1s);
    system()->deliverTone(1, 0.2f);
    recorder->waitUntilIdle();
  }
  const auto old = system();
  backend_->setSystemAudioSource("headphones.monitor");
  backend_->raise(platform::CaptureBackendEvent::defaultOutputChanged);
  recorder->waitUntilIdle();
  EXPECT_EQ(backend_->openCount("headphones.monitor"), 1);
  EXPECT_TRUE(recorder->systemAudioActive());
  const auto headphones = backend_->stream("headphones.monitor");
  ASSERT_TRUE(headphones);
  for (int i = 0; i < 2; ++i) {
    clock_.advance(1s);
    headphones->deliverTone(1, 0.2f);
    recorder->waitUntilIdle();
  }
  // The same output again changes nothing.
  backend_->raise(platform::CaptureBackendEvent::defaultOutputChanged);
  recorder->waitUntilIdle();
  EXPECT_EQ(backend_->openCount("headphones.monitor"), 1);
  recorder->stop();
  recorder->liveAudio().removeConsumer(token);
  EXPECT_EQ(backend_->openCount("output.monitor"), 1);
  EXPECT_EQ(health()["systemAudioActive"], true);

  const auto header = platform::WavFile::readHeader(folder() / "recording.wav");
  const std::int64_t frames = static_cast<std::int64_t>(header.dataSize / 2);
  EXPECT_NEAR(static_cast<double>(frames), 4 * 16000, 400);
  // Followers got every written sample, each chunk where it sits in the file.
  std::int64_t expected = 0;
  for (const auto& [first, size] : chunks) {
    EXPECT_EQ(first, expected);
    expected += static_cast<std::int64_t>(size);
  }
  EXPECT_EQ(expected, frames);
}

}  // namespace
}  // namespace murmelvane::cli
