// The recorder's capture lifecycle on the scripted backend: the session folder and its files, the
// mixed recording and its sidecar, pause and resume, the stop with its summary, failed starts, and
// the audio still buffered at the end.
// label: unit
#include <sys/resource.h>

#include <csignal>
#include <random>

#include "app/audio/RecorderTestSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

std::vector<float> samplesOf(const fs::path& path, int channel = 0) {
  platform::WavReader reader(path);
  std::vector<float> all;
  reader.read(static_cast<std::size_t>(reader.frameCount()), all);
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < all.size(); i += reader.channels())
    out.push_back(all[i]);
  return out;
}

float peakOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  float peak = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
    peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

class AudioRecorderLifecycleTest : public RecorderFixture {};

TEST_F(AudioRecorderLifecycleTest, ANewRecorderIsIdleAndNamesTheCurrentMicrophone) {
  const auto& state = recorder_->published();
  EXPECT_FALSE(state.isRecording);
  EXPECT_FALSE(state.isPaused);
  EXPECT_FALSE(state.isMicrophoneMuted);
  EXPECT_TRUE(state.isSystemAudioEnabled);
  EXPECT_TRUE(state.isSystemAudioAvailable);
  EXPECT_FALSE(state.currentWarning);
  EXPECT_EQ(state.currentMicrophoneName, "USB Mic");
  EXPECT_EQ(state.currentMicrophoneUID, "usb-mic");
  EXPECT_FALSE(recorder_->stopRecording());

  recorder_.reset();
  backend_->setDevices({});
  createRecorder();
  EXPECT_EQ(recorder_->published().currentMicrophoneName, "No microphone");
  EXPECT_FALSE(recorder_->published().currentMicrophoneUID);
}

TEST_F(AudioRecorderLifecycleTest, StartCreatesTheSessionFolderAndItsFiles) {
  recorder_->writesStereoChannelSidecar = true;
  const fs::path wav = recorder_->startRecording(dataDirectory_);
  settle();
  const std::string day = platform::Dates::format(clock_.now(), "yyyy/MM/dd");
  const std::string time = platform::Dates::format(clock_.now(), "HH-mm-ss");
  EXPECT_EQ(wav, dataDirectory_ / day / time / "recording.wav");
  EXPECT_TRUE(recorder_->published().isRecording);
  EXPECT_TRUE(fs::exists(wav));
  EXPECT_EQ(fs::file_size(session() / "tags.txt"), 0u);
  EXPECT_TRUE(fs::exists(session() / ".channels" / "channels.wav"));
  EXPECT_TRUE(fs::exists(session() / ".channels" / "activity.json"));
  const auto document = health();
  // The system audio's start may already have been recorded over the first document.
  EXPECT_TRUE(document["status"] == "recording-started" || document["status"] == "recording")
      << document["status"];
  EXPECT_EQ(document["isRecording"], true);
  EXPECT_EQ(document["pid"], static_cast<std::int64_t>(::getpid()));
  EXPECT_GT(document["processStartTicks"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(document["writer"], "application");
  EXPECT_EQ(document["microphone"]["name"], "USB Mic");
  EXPECT_EQ(document["microphone"]["transitions"][0]["reason"], "recording-started");
  EXPECT_EQ(document["activeAlarms"], platform::Json::object());
  EXPECT_TRUE(document.contains("recordingStartTime"));

  try {
    recorder_->startRecording(dataDirectory_);
    ADD_FAILURE() << "a second start must fail";
  } catch (const platform::RecorderError& error) {
    EXPECT_EQ(error.description(), "Recording is already in progress");
  }
  EXPECT_EQ(recorder_->currentRecordingURL(), wav);
}

TEST_F(AudioRecorderLifecycleTest, TheFolderItIsGivenAndTwoStartsInOneSecond) {
  // A folder that does not exist yet is made.
  const fs::path first = recorder_->startRecording(dataDirectory_ / "client-calls-q3");
  recorder_->stopRecording();
  const fs::path second = recorder_->startRecording(dataDirectory_ / "client-calls-q3");
  recorder_->stopRecording();
  EXPECT_EQ(first.parent_path().parent_path().parent_path().parent_path().parent_path(),
            dataDirectory_ / "client-calls-q3");
  EXPECT_EQ(second.parent_path().filename().string(), first.parent_path().filename().string() + "-2");
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
}

TEST_F(AudioRecorderLifecycleTest, TooLittleDiskSpaceRefusesTheStartWithoutAFolder) {
  setDiskBytes(200 * 1024 * 1024);
  try {
    recorder_->startRecording(dataDirectory_);
    ADD_FAILURE() << "the start must fail";
  } catch (const platform::RecorderError& error) {
    EXPECT_EQ(error.code(), platform::RecorderError::insufficientDiskSpace);
    EXPECT_EQ(error.description(),
              "Not enough disk space for recording: 209.7 MB available, at least 262.1 MB required");
  }
  EXPECT_FALSE(recorder_->published().isRecording);
  EXPECT_FALSE(fs::exists(dataDirectory_ / platform::Dates::format(clock_.now(), "yyyy")));
  setDiskBytes(std::nullopt);  // unknown free space does not stop a recording
  EXPECT_NO_THROW(recorder_->startRecording(dataDirectory_));
}

// The last session stays named after its stop (the bar's tags and people read it); a start that
// fails lets go of it and tells the observers, who would otherwise go on writing to it.
TEST_F(AudioRecorderLifecycleTest, AFailedStartLetsGoOfTheLastSessionAndSaysSo) {
  recorder_->startRecording(dataDirectory_);
  recorder_->stopRecording();
  ASSERT_TRUE(recorder_->currentSessionURL());
  int toldWithout = 0;
  recorder_->setPublishedStateObserver([&] {
    if (!recorder_->currentSessionURL() && !recorder_->recordingStartTime()) ++toldWithout;
  });
  setDiskBytes(200 * 1024 * 1024);
  EXPECT_THROW(recorder_->startRecording(dataDirectory_), platform::RecorderError);
  recorder_->setPublishedStateObserver(nullptr);
  EXPECT_FALSE(recorder_->currentSessionURL());
  EXPECT_GE(toldWithout, 1);
}

TEST_F(AudioRecorderLifecycleTest, AStartThatFailsRemovesTheFolderItCreated) {
  // The header of recording.wav cannot be written: the start fails and leaves no empty session.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit none = old;
  none.rlim_cur = 0;
  ::setrlimit(RLIMIT_FSIZE, &none);
  EXPECT_THROW(recorder_->startRecording(dataDirectory_), Error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  const fs::path day = dataDirectory_ / platform::Dates::format(clock_.now(), "yyyy/MM/dd");
  EXPECT_TRUE(fs::is_empty(day));
  EXPECT_FALSE(recorder_->currentSessionURL());
  EXPECT_FALSE(recorder_->published().isRecording);
}

TEST_F(AudioRecorderLifecycleTest, MicrophoneAndSystemAudioAreMixedAndKeptApartInTheSidecar) {
  recorder_->writesStereoChannelSidecar = true;
  recorder_->startRecording(dataDirectory_);
  settle();
  auto monitor = backend_->stream("output.monitor");
  ASSERT_TRUE(monitor);
  // One second of system audio alone, then one second of both.
  monitor->deliverTone(1.0, 0.2f, 1000);
  speak(1.0, 0.0f, "usb-mic", false);
  monitor->deliverTone(1.0, 0.2f, 1000);
  speak(1.0, 0.3f, "usb-mic", false);
  recorder_->stopRecording();
  settle();

  const auto mixed = samplesOf(*recorder_->currentRecordingURL());
  EXPECT_NEAR(mixed.size() / 16000.0, 2.0, 0.05);
  const auto local = samplesOf(session() / ".channels" / "channels.wav", 0);
  const auto remote = samplesOf(session() / ".channels" / "channels.wav", 1);
  ASSERT_EQ(local.size(), mixed.size());
  // The sidecar carries the sources unscaled; the mix scales system audio by 0.7.
  EXPECT_NEAR(peakOf(remote, 2000, 14000), 0.2, 0.01);
  EXPECT_NEAR(peakOf(local, 2000, 14000), 0.0, 0.001);
  EXPECT_NEAR(peakOf(mixed, 2000, 14000), 0.14, 0.01);
  EXPECT_NEAR(peakOf(local, 18000, 30000), 0.3, 0.01);
  EXPECT_NEAR(peakOf(mixed, 18000, 30000), 0.44, 0.02);

  const auto activity = platform::JsonFile::readObject(session() / ".channels" / "activity.json").object;
  EXPECT_EQ(activity["status"], "stopped");
  EXPECT_EQ(activity["version"], 2);
  EXPECT_EQ(activity["bins"][1]["dominant"], "remote") << activity["bins"][1].dump();
  EXPECT_EQ(activity["bins"][5]["dominant"], "overlap");  // 0.3 against 0.2: neither 1.75 times the other
  EXPECT_EQ(activity["totalSamples"], static_cast<std::int64_t>(mixed.size()));
}

TEST_F(AudioRecorderLifecycleTest, TheLoudspeakersEchoInTheMicrophoneIsMeasuredPerBin) {
  recorder_->startRecording(dataDirectory_);
  settle();
  auto monitor = backend_->stream("output.monitor");
  auto mic = backend_->stream("usb-mic");
  ASSERT_TRUE(monitor && mic);
  // Two seconds of noise from the loudspeakers, heard by the microphone 20 ms later at half level.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-0.2f, 0.2f);
  const double rate = monitor->format().sampleRate;
  std::vector<float> played(static_cast<std::size_t>(2 * rate));
  for (auto& v : played) v = value(random);
  const auto delay = static_cast<std::size_t>(0.02 * rate);
  auto interleave = [](const std::vector<float>& mono, std::uint32_t channels) {
    std::vector<float> out;
    for (const float v : mono) out.insert(out.end(), channels, v);
    return out;
  };
  const std::size_t step = 4096;
  for (std::size_t at = 0; at < played.size(); at += step) {
    const std::size_t end = std::min(at + step, played.size());
    std::vector<float> remote(played.begin() + at, played.begin() + end);
    std::vector<float> heard(end - at);
    for (std::size_t i = at; i < end; ++i) heard[i - at] = i >= delay ? 0.5f * played[i - delay] : 0.0f;
    monitor->deliver(platform::PcmBuffer::fromFloats(rate, monitor->format().channels,
                                                     interleave(remote, monitor->format().channels)));
    mic->deliver(platform::PcmBuffer::fromFloats(mic->format().sampleRate, mic->format().channels,
                                                 interleave(heard, mic->format().channels)));
    settle();
    settle();
    scheduler_->advance(std::chrono::milliseconds(std::llround(double(end - at) / rate * 1000)));
  }
  recorder_->stopRecording();
  settle();

  const auto activity = platform::JsonFile::readObject(session() / ".channels" / "activity.json").object;
  const auto& bins = activity["bins"];
  ASSERT_GE(bins.size(), 6u);
  for (std::size_t i = 1; i + 1 < bins.size(); ++i) {
    const auto& local = bins[i]["local"];
    ASSERT_TRUE(local.contains("echoCorrelation")) << bins[i].dump();
    EXPECT_GT(local["echoCorrelation"].get<double>(), 0.8) << bins[i].dump();
    EXPECT_LT(local["echoCancelledRms"].get<double>(), 0.5 * local["rms"].get<double>()) << bins[i].dump();
  }
}

TEST_F(AudioRecorderLifecycleTest, PausesAreLeftOutOfTheRecordedTimeAndTheFile) {
  recorder_->startRecording(dataDirectory_);
  settle();
  speak(2.0);
  recorder_->pauseRecording();
  settle();
  EXPECT_TRUE(recorder_->published().isPaused);
  EXPECT_EQ(health()["status"], "paused");
  EXPECT_EQ(health()["isPaused"], true);
  backend_->stream("usb-mic")->deliverTone(1.0, 0.3f);  // arrives while paused: dropped
  advance(10);
  recorder_->resumeRecording();
  settle();
  speak(2.0);
  recorder_->pauseRecording();
  advance(3);  // stopping while paused leaves the running pause out too
  recorder_->stopRecording();
  EXPECT_NEAR(*recorder_->lastRecordingDuration(), 4.0, 0.3);
  EXPECT_NEAR(recorder_->lastCaptureSummary()->audioSeconds, 4.0, 0.2);
  EXPECT_EQ(recorder_->lastCaptureSummary()->result(), "complete");
  recorder_->pauseRecording();  // not recording: nothing happens
  EXPECT_FALSE(recorder_->published().isPaused);
}

// The network sets the clock back an hour six seconds in (NTP after a boot or a resume), and a person
// sets it half an hour forward four seconds later: the recording keeps all fourteen seconds, its
// length and the health file's are the time it ran, and no step passes for a stall or a long silence.
TEST_F(AudioRecorderLifecycleTest, AWallClockSteppedBackAndForthKeepsEverySecond) {
  recorder_->startRecording(dataDirectory_);
  settle();
  speak(6.0);
  clock_.set(clock_.now() - std::chrono::hours(1));
  speak(4.0);
  EXPECT_NEAR(recorder_->elapsedRecordingTime(), 10.0, 0.3);
  EXPECT_NEAR(recorder_->elapsedRecordingTime(clock_.now()), 10.0, 0.3);
  EXPECT_NEAR(health()["effectiveDurationSeconds"].get<double>(), 10.0, 1.1);
  clock_.set(clock_.now() + std::chrono::minutes(30));
  speak(4.0);
  recorder_->stopRecording();
  const auto summary = *recorder_->lastCaptureSummary();
  const double written = samplesOf(*recorder_->currentRecordingURL()).size() / 16000.0;
  EXPECT_NEAR(written, 14.0, 0.05);
  EXPECT_NEAR(summary.audioSeconds, written, 1e-3);
  EXPECT_NEAR(summary.recordedSeconds, 14.0, 0.05);
  EXPECT_NEAR(*recorder_->lastRecordingDuration(), 14.0, 0.05);
  EXPECT_EQ(summary.result(), "complete");
  EXPECT_NEAR(health()["effectiveDurationSeconds"].get<double>(), 14.0, 0.05);
  for (const auto& event : alarms())
    EXPECT_NE(event.kind, RecordingAlarmEvent::Kind::raised)
        << recordingAlarmCodeName(event.code) << ": " << event.detail;
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  // Stamped by the wall clock as it reads now: the health file's dates follow the steps.
  const auto updated = platform::Dates::parseISO8601(health()["updatedAt"].get<std::string>());
  ASSERT_TRUE(updated);
  EXPECT_LT(std::chrono::abs(*updated - clock_.now()), std::chrono::seconds(2));
}

TEST_F(AudioRecorderLifecycleTest, StopWritesTheSummaryIntoTheHealthFileAndKeepsTheResults) {
  recorder_->startRecording(dataDirectory_);
  settle();
  speak(3.0);
  const fs::path wav = *recorder_->stopRecording();
  settle();
  const auto document = health();
  EXPECT_EQ(document["status"], "stopped");
  EXPECT_EQ(document["isRecording"], false);
  EXPECT_EQ(document["captureOutcome"]["result"], "complete");
  EXPECT_NEAR(document["captureOutcome"]["audioSeconds"].get<double>(), 3.0, 0.2);
  EXPECT_FALSE(document["captureOutcome"].contains("microphoneFallback"));
  EXPECT_EQ(recorder_->lastCaptureSummary()->microphoneName, "USB Mic");
  EXPECT_FALSE(recorder_->stopRecording());
  EXPECT_EQ(recorder_->currentRecordingURL(), wav);
  // The file is complete without any repair.
  const auto header = platform::WavFile::readHeader(wav);
  EXPECT_EQ(header.dataSize, header.fileSize - header.dataOffset);
}

TEST_F(AudioRecorderLifecycleTest, TheEndOfARecordingKeepsTheAudioStillBuffered) {
  recorder_->startRecording(dataDirectory_);
  settle();
  speak(1.0);
  // 0.3 s of system audio arrives over 0.3 s and no microphone block follows before the stop.
  backend_->stream("output.monitor")->deliverTone(0.3, 0.2f);
  advance(0.3);
  recorder_->stopRecording();
  const auto summary = *recorder_->lastCaptureSummary();
  const double written = samplesOf(*recorder_->currentRecordingURL()).size() / 16000.0;
  // Every microphone sample delivered (the converter's held-back samples included) and the
  // pending system audio are in the file.
  EXPECT_NEAR(written, 1.0 + 0.3, 0.01);
  EXPECT_NEAR(summary.secondsWrittenWithoutMicrophone, 0.3, 0.01);
}

// The sound server hands the microphone in uneven pieces and the mixer writes whatever both sides
// have, so blocks run from a few samples to over a thousand: the mixed meter still reads a steady
// tone as steady, or the bars it drives would jump and redraw at every publication.
TEST_F(AudioRecorderLifecycleTest, TheMixedMeterOfASteadyToneHoldsStillWhateverPiecesItComesIn) {
  recorder_->startRecording(dataDirectory_);
  settle();
  auto mic = backend_->stream("usb-mic");
  auto monitor = backend_->stream("output.monitor");
  ASSERT_TRUE(mic && monitor);
  const double micRate = mic->format().sampleRate;
  const std::size_t pieces[] = {30, 114, 3498, 57, 360, 1000, 12, 2000};
  std::vector<RecordingMeterSnapshot::Level> readings;
  double done = 0;
  for (int round = 0; round < 10; ++round) {
    for (const std::size_t frames : pieces) {
      const double seconds = frames / micRate;
      mic->deliverTone(seconds, 0.3f, 440, frames);
      monitor->deliverSilence(seconds, 1024);
      settle();
      const auto before = std::llround(done * 1000);
      done += seconds;
      scheduler_->advance(std::chrono::milliseconds(std::llround(done * 1000) - before));
      if (done > 0.3) readings.push_back(recorder_->meterStore().latest().mixed);
    }
  }
  ASSERT_GT(readings.size(), 50u);
  const auto [lowAverage, highAverage] = std::minmax_element(
      readings.begin(), readings.end(), [](const auto& a, const auto& b) { return a.average < b.average; });
  const auto [lowPeak, highPeak] = std::minmax_element(
      readings.begin(), readings.end(), [](const auto& a, const auto& b) { return a.peak < b.peak; });
  // A 0.3 sine: -13.5 dB of RMS, -10.5 dB of peak.
  EXPECT_NEAR(lowAverage->average, 0.775, 0.01);
  EXPECT_LT(highAverage->average - lowAverage->average, 0.005);
  EXPECT_NEAR(highPeak->peak, 0.826, 0.01);
  EXPECT_LT(highPeak->peak - lowPeak->peak, 0.005);
}

// A sound server's output may render its monitor seconds ahead of the clock: the recording holds
// the time it ran, never the audio rendered ahead of it.
TEST_F(AudioRecorderLifecycleTest, AudioHandedAheadOfTheClockIsNotWrittenPastTheRecordedTime) {
  recorder_->writesStereoChannelSidecar = true;
  recorder_->startRecording(dataDirectory_);
  settle();
  // Two seconds of system audio at once, then one second of the microphone as the clock moves.
  backend_->stream("output.monitor")->deliverTone(2.0, 0.2f, 1000);
  speak(1.0, 0.3f, "usb-mic", false);
  recorder_->stopRecording();
  const auto summary = *recorder_->lastCaptureSummary();
  const double written = samplesOf(*recorder_->currentRecordingURL()).size() / 16000.0;
  EXPECT_NEAR(summary.recordedSeconds, 1.0, 0.05);
  EXPECT_LE(written, summary.recordedSeconds * 1.005 + 0.1 + 1e-6);
  EXPECT_GE(written, summary.recordedSeconds - 0.05);
  EXPECT_NEAR(summary.audioSeconds, written, 1e-3);
  // The sidecar follows the file sample for sample.
  EXPECT_EQ(samplesOf(session() / ".channels" / "channels.wav", 0).size(),
            samplesOf(*recorder_->currentRecordingURL()).size());
}

TEST_F(AudioRecorderLifecycleTest, SystemAudioIsWrittenWhenNoMicrophoneBuffersArrive) {
  recorder_->startRecording(dataDirectory_);
  settle();
  auto monitor = backend_->stream("output.monitor");
  for (int i = 0; i < 30; ++i) {  // three seconds of remote speech, the microphone silent
    monitor->deliverTone(0.1, 0.2f);
    advance(0.1);
  }
  advance(2);  // the fifth tick writes the health file
  EXPECT_GT(health()["totalSystemAudioFramesWrittenWithoutMicrophone"].get<std::int64_t>(), 2 * 16000);
  recorder_->stopRecording();
  EXPECT_NEAR(recorder_->lastCaptureSummary()->secondsWrittenWithoutMicrophone, 3.0, 0.05);
  EXPECT_NEAR(samplesOf(*recorder_->currentRecordingURL()).size() / 16000.0, 3.0, 0.05);
}

TEST_F(AudioRecorderLifecycleTest, LiveAudioFollowsTheFileSampleForSample) {
  std::mutex chunksLock;
  std::vector<std::pair<std::int64_t, std::size_t>> chunks;
  const auto token =
      recorder_->liveAudio().addConsumer([&](std::int64_t first, std::span<const float> samples) {
        std::lock_guard lock(chunksLock);
        chunks.emplace_back(first, samples.size());
      });
  recorder_->startRecording(dataDirectory_);
  settle();
  speak(1.0);
  recorder_->pauseRecording();
  backend_->stream("usb-mic")->deliverTone(0.5, 0.3f);  // dropped while paused
  settle();
  recorder_->resumeRecording();
  speak(1.0);
  recorder_->stopRecording();
  recorder_->liveAudio().removeConsumer(token);
  const auto frames = samplesOf(*recorder_->currentRecordingURL()).size();
  std::lock_guard lock(chunksLock);
  ASSERT_FALSE(chunks.empty());
  std::int64_t next = 0;
  for (const auto& [first, count] : chunks) {
    EXPECT_EQ(first, next);
    next = first + static_cast<std::int64_t>(count);
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(frames));
}

}  // namespace
}  // namespace murmelvane::app
