// label: integration
// The dictation recorder: a 16 kHz mono file of its own named by the start time, the meter's
// levels and smoothing, a second start handing the first file over, buffers after the stop
// ignored, the chosen microphone falling back to the default input, a start and a stop that answer
// later on a main thread that never waits for the stream or the file (and a start stopped before
// its stream was open), an abandoned capture removed or kept, and a real capture from the test
// session's sound server.
#include "app/dictation/DictationAudioRecorder.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <regex>
#include <vector>

#include "platform/MainThread.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/WavReader.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using murmelvane::testing::FakeCaptureBackend;
using platform::MainThread;

class DictationAudioRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::resetForTesting();
    backend_->setDevices({FakeCaptureBackend::device("mic", 1, "Desk microphone"),
                          FakeCaptureBackend::device("headset", 2, "Headset")});
    backend_->setDefaultInput("mic");
  }
  void TearDown() override { MainThread::resetForTesting(); }

  DictationAudioRecorder::Dependencies dependencies(std::optional<std::string> selected = std::nullopt) {
    DictationAudioRecorder::Dependencies d;
    d.backend = backend_;
    d.selectedDeviceUID = [selected] { return selected; };
    d.folder = [this] { return folder_.path() / "Application Support" / "dictation"; };
    return d;
  }

  std::shared_ptr<FakeCaptureBackend> backend_ = std::make_shared<FakeCaptureBackend>();
  platform::TempDir folder_;
};

TEST_F(DictationAudioRecorderTest, ACaptureBecomesASixteenKilohertzMonoFileAndStopsOnce) {
  DictationAudioRecorder recorder(dependencies());
  std::vector<DictationAudioMeter> meters;
  recorder.onMeter = [&](const DictationAudioMeter& meter) { meters.push_back(meter); };
  const fs::path file = recorder.start();
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_TRUE(recorder.startedAt().has_value());
  EXPECT_TRUE(fs::exists(file.parent_path()));
  EXPECT_TRUE(
      std::regex_match(file.filename().string(),
                       std::regex(R"(dictation-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-[0-9a-f]{8}\.wav)")))
      << file;

  backend_->stream("mic")->deliverTone(1.0, 0.5);
  const auto stopped = recorder.stop();
  ASSERT_EQ(stopped, file);
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.audioMeter(), DictationAudioMeter{});
  // A second stop has nothing to return.
  EXPECT_EQ(recorder.stop(), std::nullopt);

  platform::WavReader reader(file);
  EXPECT_EQ(reader.sampleRate(), 16000u);
  EXPECT_EQ(reader.channels(), 1u);
  EXPECT_NEAR(static_cast<double>(reader.frameCount()), 16000.0, 200.0);

  // Meter values queued during the capture arrive after the stop and are not published then.
  MainThread::pump();
  EXPECT_EQ(recorder.audioMeter(), DictationAudioMeter{});
  ASSERT_FALSE(meters.empty());
  EXPECT_EQ(meters.back(), DictationAudioMeter{});
}

TEST_F(DictationAudioRecorderTest, TheMeterRisesAndFallsAtItsOwnRates) {
  const std::vector<std::int16_t> silent(1024, 0);
  std::vector<std::int16_t> square(1024);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 32767 : -32768;

  // From silence one full-scale block moves the average 0.48 and the peak 0.64 of the way.
  const auto loud = DictationAudioRecorder::nextMeter({}, square);
  EXPECT_NEAR(loud.averagePower, 0.48, 1e-3);
  EXPECT_NEAR(loud.peakPower, 0.64, 1e-3);
  // Silence pulls them back at 0.24 and 0.3.
  const auto quieter = DictationAudioRecorder::nextMeter(loud, silent);
  EXPECT_NEAR(quieter.averagePower, loud.averagePower * 0.76, 1e-3);
  EXPECT_NEAR(quieter.peakPower, loud.peakPower * 0.7, 1e-3);
  // An empty block changes nothing; many loud blocks approach full scale.
  EXPECT_EQ(DictationAudioRecorder::nextMeter(loud, {}), loud);
  DictationAudioMeter meter;
  for (int i = 0; i < 40; ++i) meter = DictationAudioRecorder::nextMeter(meter, square);
  EXPECT_GT(meter.averagePower, 0.99);
  EXPECT_GT(meter.peakPower, 0.99);
  // -54 dBFS and below reads as 0.
  const std::vector<std::int16_t> whisper(1024, 16);  // about -66 dBFS
  EXPECT_EQ(DictationAudioRecorder::nextMeter({}, whisper), DictationAudioMeter{});
}

TEST_F(DictationAudioRecorderTest, PublishedLevelsFollowTheCaptureUntilItStops) {
  DictationAudioRecorder recorder(dependencies());
  std::vector<DictationAudioMeter> meters;
  recorder.onMeter = [&](const DictationAudioMeter& meter) { meters.push_back(meter); };
  recorder.start();
  backend_->stream("mic")->deliverTone(0.5, 0.8);
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return recorder.audioMeter().averagePower > 0.3; }));
  EXPECT_GT(recorder.audioMeter().peakPower, recorder.audioMeter().averagePower);
  recorder.stop();
  EXPECT_EQ(recorder.audioMeter(), DictationAudioMeter{});
}

TEST_F(DictationAudioRecorderTest, ASecondStartHandsTheFirstFileOverAndLateBuffersAreIgnored) {
  DictationAudioRecorder recorder(dependencies());
  std::vector<fs::path> superseded;
  recorder.onSuperseded = [&](const fs::path& file) { superseded.push_back(file); };
  const fs::path first = recorder.start();
  auto firstStream = backend_->stream("mic");
  firstStream->deliverTone(0.25, 0.5);
  const fs::path second = recorder.start();
  EXPECT_NE(first, second);
  EXPECT_EQ(superseded, std::vector<fs::path>{first});
  EXPECT_FALSE(firstStream->isOpen());

  backend_->stream("mic")->deliverTone(0.5, 0.5);
  ASSERT_EQ(recorder.stop(), second);
  const auto framesAtStop = platform::WavReader(second).frameCount();
  // A stream that delivers after the stop reaches no file.
  backend_->stream("mic")->deliverTone(0.5, 0.5);
  EXPECT_EQ(platform::WavReader(second).frameCount(), framesAtStop);
}

TEST_F(DictationAudioRecorderTest, AChosenMicrophoneThatFailsFallsBackToTheDefaultInput) {
  backend_->failOpening("headset", "busy");
  DictationAudioRecorder recorder(dependencies("headset"));
  recorder.start();
  EXPECT_EQ(backend_->openCount("headset"), 1);
  ASSERT_TRUE(backend_->stream("mic"));
  EXPECT_TRUE(backend_->stream("mic")->isOpen());
  recorder.stop();
}

TEST_F(DictationAudioRecorderTest, WithoutAnyInputTheStartFailsAndLeavesNoFile) {
  backend_->setDefaultInput(std::nullopt);
  DictationAudioRecorder recorder(dependencies());
  try {
    recorder.start();
    FAIL() << "the start should fail";
  } catch (const DictationAudioRecorderError& error) {
    EXPECT_EQ(error.code(), DictationAudioRecorderError::noMicrophone);
  }
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.stop(), std::nullopt);
  EXPECT_TRUE(fs::is_empty(folder_.path() / "Application Support" / "dictation"));
}

// The dictation starts from the GUI thread: the stream opens on the recorder's queue (the fake
// backend refuses to open one on a main thread that must not block) and the answer comes back there.
TEST_F(DictationAudioRecorderTest, AStartThatAnswersNeverWaitsForTheStreamOnTheMainThread) {
  DictationAudioRecorder recorder(dependencies());
  std::optional<fs::path> started;
  std::exception_ptr failure;
  bool answered = false;
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  recorder.start([&](std::optional<fs::path> file, std::exception_ptr error) {
    answered = true;
    started = std::move(file);
    failure = error;
  });
  EXPECT_FALSE(recorder.isRecording());  // until the stream is open
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return answered; }));
  ASSERT_FALSE(failure);
  ASSERT_TRUE(started);
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_TRUE(backend_->stream("mic")->isOpen());
  backend_->stream("mic")->deliverTone(0.5, 0.5);
  std::optional<std::optional<fs::path>> stopped;
  recorder.stop([&](std::optional<fs::path> file) { stopped = std::move(file); });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stopped.has_value(); }));
  ASSERT_EQ(*stopped, started);
  EXPECT_GT(platform::WavReader(*started).frameCount(), 0u);

  // Without an input the answer is the error, and no file is left.
  backend_->setDefaultInput(std::nullopt);
  answered = false;
  recorder.start([&](std::optional<fs::path> file, std::exception_ptr error) {
    answered = true;
    started = std::move(file);
    failure = error;
  });
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return answered; }));
  EXPECT_FALSE(started);
  EXPECT_THROW(std::rethrow_exception(failure), DictationAudioRecorderError);
  EXPECT_FALSE(recorder.isRecording());
}

// The dictation stops from the GUI thread too: the file is finished on the recorder's queue, with
// everything delivered before the stop in it, and handed back on the main thread. A start right
// after a stop, or over a running capture, opens its stream behind the finished file.
TEST_F(DictationAudioRecorderTest, AStopThatAnswersNeverWaitsForTheFileOnTheMainThread) {
  DictationAudioRecorder recorder(dependencies());
  std::vector<DictationAudioMeter> meters;
  recorder.onMeter = [&](const DictationAudioMeter& meter) { meters.push_back(meter); };
  std::vector<fs::path> superseded;
  recorder.onSuperseded = [&](const fs::path& file) { superseded.push_back(file); };
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
  std::vector<std::optional<fs::path>> opened;
  auto start = [&] {
    recorder.start([&](std::optional<fs::path> file, std::exception_ptr error) {
      EXPECT_FALSE(error);
      opened.push_back(std::move(file));
    });
  };
  std::vector<std::optional<fs::path>> stopped;
  auto stop = [&] { recorder.stop([&](std::optional<fs::path> file) { stopped.push_back(std::move(file)); }); };

  start();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return opened.size() == 1; }));
  backend_->stream("mic")->deliverTone(1.0, 0.5);
  stop();
  // Ended at once: no longer recording, the meter at rest, the stream closed.
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.startedAt().has_value());
  EXPECT_EQ(recorder.audioMeter(), DictationAudioMeter{});
  EXPECT_FALSE(backend_->stream("mic")->isOpen());
  // A start asked before the file is finished waits behind it.
  start();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stopped.size() == 1 && opened.size() == 2; }));
  ASSERT_EQ(stopped[0], opened[0]);
  EXPECT_NEAR(static_cast<double>(platform::WavReader(*opened[0]).frameCount()), 16000.0, 200.0);
  ASSERT_TRUE(opened[1]);
  EXPECT_NE(opened[1], opened[0]);
  EXPECT_TRUE(recorder.isRecording());

  // A start over the running capture hands its file over once that is finished.
  backend_->stream("mic")->deliverTone(0.5, 0.5);
  start();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return opened.size() == 3 && superseded.size() == 1; }));
  EXPECT_EQ(superseded[0], *opened[1]);
  EXPECT_NEAR(static_cast<double>(platform::WavReader(*opened[1]).frameCount()), 8000.0, 200.0);

  // A second stop has nothing to hand back; the meter rested at each stop.
  stop();
  stop();
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return stopped.size() == 3; }));
  EXPECT_EQ(stopped[1], opened[2]);
  EXPECT_EQ(stopped[2], std::nullopt);
  ASSERT_FALSE(meters.empty());
  EXPECT_EQ(meters.back(), DictationAudioMeter{});
}

// A capture nobody will use is finished and removed on the queue, or finished and kept when the
// person keeps dictation audio; a file opened for a start that was never answered goes as well.
TEST_F(DictationAudioRecorderTest, AnAbandonedCaptureIsRemovedOrKeptWithoutAnAnswer) {
  auto filesLeft = [&] {
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (entry.is_regular_file()) left.push_back(entry.path());
    }
    return left;
  };
  {
    DictationAudioRecorder recorder(dependencies());
    platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    std::optional<fs::path> opened;
    recorder.start([&](std::optional<fs::path> file, std::exception_ptr) { opened = std::move(file); });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return opened.has_value(); }));
    backend_->stream("mic")->deliverTone(0.5, 0.5);
    recorder.abandon(false);
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !fs::exists(*opened); }));

    recorder.start([&](std::optional<fs::path> file, std::exception_ptr) { opened = std::move(file); });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return recorder.isRecording(); }));
    backend_->stream("mic")->deliverTone(0.5, 0.5);
    recorder.abandon(true);
  }
  // The destruction drained the queue: the kept file is whole.
  const auto left = filesLeft();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(static_cast<double>(platform::WavReader(left[0]).frameCount()), 8000.0, 200.0);
  fs::remove(left[0]);

  // Started again before the first start's answer: whichever way the queue met the two, only the
  // answered capture's file is left.
  std::optional<fs::path> answered;
  {
    DictationAudioRecorder recorder(dependencies());
    int answers = 0;
    recorder.start([&](std::optional<fs::path> file, std::exception_ptr) {
      ++answers;
      answered = file;
    });
    recorder.start([&](std::optional<fs::path> file, std::exception_ptr) {
      ++answers;
      answered = file;
    });
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return recorder.isRecording(); }));
    MainThread::pump();
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(answered);
    recorder.abandon(true);
  }
  EXPECT_EQ(filesLeft(), std::vector<fs::path>{*answered});
}

TEST_F(DictationAudioRecorderTest, AStartStoppedBeforeItsStreamOpenedIsDroppedWhole) {
  DictationAudioRecorder recorder(dependencies());
  bool answered = false;
  recorder.start([&](std::optional<fs::path>, std::exception_ptr) { answered = true; });
  // Stopped at once: the stream may or may not have opened on the queue by now; either way nothing
  // records, and the file goes to whoever stopped it or nowhere.
  const auto stopped = recorder.stop();
  murmelvane::testing::pumpUntil([] { return false; }, 100);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(recorder.isRecording());
  if (auto stream = backend_->stream("mic")) {
    EXPECT_FALSE(stream->isOpen());
  }
  std::vector<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
    if (entry.is_regular_file()) left.push_back(entry.path());
  }
  EXPECT_EQ(left, stopped ? std::vector<fs::path>{*stopped} : std::vector<fs::path>{});
}

TEST_F(DictationAudioRecorderTest, RecordsTheTestSessionsMicrophone) {
  auto pulse = std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests");
  MURMELVANE_NEEDS_SESSION_SERVICE(pulse->isAvailable() && pulse->defaultInputDeviceUID(), "PulseAudio with a default source");
  DictationAudioRecorder::Dependencies d = dependencies();
  d.backend = pulse;
  DictationAudioRecorder recorder(d);
  const fs::path file = recorder.start();
  // The test source plays a steady tone: wait until a second of it is in the file.
  ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return fs::file_size(file) > 32000; }, 20000));
  ASSERT_EQ(recorder.stop(), file);
  platform::WavReader reader(file);
  EXPECT_EQ(reader.sampleRate(), 16000u);
  EXPECT_GT(reader.frameCount(), 16000u);
  std::vector<float> samples;
  reader.read(16000, samples);
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f);
}

}  // namespace
}  // namespace murmelvane::app
