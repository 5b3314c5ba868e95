// What the recorder tests share: a scheduler that runs delayed work when the test moves a fake
// clock, and a fixture with a private home, data directory and preferences around a recorder on
// the scripted capture backend.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/AudioRecorder.h"
#include "core/session/SessionFileNames.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "support/FakeCaptureBackend.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {

class FakeRecorderScheduler : public RecorderScheduler {
 public:
  explicit FakeRecorderScheduler(platform::FakeClock& clock)
      : clock_(clock), state_(std::make_shared<State>()) {}

  Handle schedule(platform::SerialQueue& queue, std::chrono::milliseconds delay,
                  std::function<void()> work) override {
    std::lock_guard lock(state_->mutex);
    const int id = state_->nextID++;
    state_->items.emplace(id, Item{clock_.monotonicNow() + delay, &queue, std::move(work)});
    std::weak_ptr<State> weak = state_;
    return Handle([weak, id] {
      if (auto state = weak.lock()) {
        std::lock_guard lock(state->mutex);
        state->items.erase(id);
      }
    });
  }

  // Moves the clock forward, running each piece of work on its queue when its time comes.
  void advance(std::chrono::milliseconds by) {
    const auto target = clock_.monotonicNow() + by;
    while (true) {
      Item next;
      {
        std::lock_guard lock(state_->mutex);
        auto earliest = state_->items.end();
        for (auto it = state_->items.begin(); it != state_->items.end(); ++it) {
          if (it->second.due <= target &&
              (earliest == state_->items.end() || it->second.due < earliest->second.due)) {
            earliest = it;
          }
        }
        if (earliest == state_->items.end()) break;
        next = std::move(earliest->second);
        state_->items.erase(earliest);
      }
      if (next.due > clock_.monotonicNow()) {
        clock_.advance(
            std::chrono::duration_cast<std::chrono::milliseconds>(next.due - clock_.monotonicNow()));
      }
      next.queue->sync(next.work);
    }
    if (target > clock_.monotonicNow()) {
      clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(target - clock_.monotonicNow()));
    }
  }

  std::size_t pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

 private:
  struct Item {
    std::chrono::steady_clock::time_point due;
    platform::SerialQueue* queue = nullptr;
    std::function<void()> work;
  };
  struct State {
    mutable std::mutex mutex;
    std::map<int, Item> items;
    int nextID = 1;
  };
  platform::FakeClock& clock_;
  std::shared_ptr<State> state_;
};

class RecorderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThread::resetForTesting();
    home_ = std::make_unique<testing::TemporaryHome>();
    dataDirectory_ = home_->path() / "Recordings";
    home_->writeFile(".config/murmelvane-app/settings.json",
                     platform::Json{{"dataDirectory", dataDirectory_.string()}}.dump());
    preferences_ =
        std::make_unique<platform::Preferences>(platform::Preferences::appDomain, home_->path() / "prefs");
    backend_ = std::make_shared<testing::FakeCaptureBackend>();
    backend_->setDevices({testing::FakeCaptureBackend::device("usb-mic", 1, "USB Mic"),
                          testing::FakeCaptureBackend::device("builtin", 2, "Built-in Microphone", true)});
    backend_->setDefaultInput("usb-mic");
    backend_->setFormat("output.monitor", {48000, 2, platform::SampleFormat::float32});
    scheduler_ = std::make_shared<FakeRecorderScheduler>(clock_);
    createRecorder();
  }

  void TearDown() override {
    if (recorder_ && recorder_->published().isRecording) recorder_->stopRecording();
    recorder_.reset();
    platform::MainThread::pump();
  }

  void createRecorder() {
    AudioRecorder::Dependencies dependencies;
    dependencies.backend = backend_;
    dependencies.preferences = preferences_.get();
    dependencies.clock = &clock_;
    dependencies.scheduler = scheduler_;
    dependencies.availableDiskBytes = [this](const std::filesystem::path&) -> std::optional<std::int64_t> {
      std::lock_guard lock(mutex_);
      return diskBytes_;
    };
    dependencies.tasks = tasks_;
    recorder_ = AudioRecorder::create(std::move(dependencies));
    recorder_->setOnAlarmEvent([this](const RecordingAlarmEvent& event) {
      std::lock_guard lock(mutex_);
      alarms_.push_back(event);
    });
    recorder_->onRecordingWarning = [this](const std::string& text) { warnings_.push_back(text); };
    recorder_->onRecordingRecovered = [this](const std::string& text) { recoveries_.push_back(text); };
    recorder_->onRecordingError = [this](const Error& error) { errors_.push_back(error.description()); };
    devicesListed();
  }

  // Lets the recorder's queues and the main thread run what they hold.
  void settle() {
    recorder_->waitUntilIdle();
    platform::MainThread::pump();
    recorder_->waitUntilIdle();
    platform::MainThread::pump();
    devicesListed();
  }
  // The device list asked of the sound server (on a worker) is published.
  void devicesListed() {
    ASSERT_TRUE(murmelvane::testing::pumpUntil([&] { return !recorder_->devices().isRefreshing(); }, 20'000));
  }

  // Lets what is under way settle (it may plan work), then moves the clock.
  void advance(double seconds) {
    settle();
    scheduler_->advance(std::chrono::milliseconds(std::llround(seconds * 1000)));
    settle();
  }

  // Microphone audio for `seconds`, the clock moving along with it in steps of a buffer. The system
  // audio's stream, when one is open, delivers silence meanwhile, as a monitor does, unless the
  // test feeds it itself.
  void speak(double seconds, float amplitude = 0.3f, const std::string& device = "usb-mic",
             bool systemSilence = true) {
    auto stream = backend_->stream(device);
    ASSERT_TRUE(stream);
    const double step = 4096.0 / stream->format().sampleRate;
    for (double done = 0; done + 1e-9 < seconds; done += step) {
      const double chunk = std::min(step, seconds - done);
      if (amplitude > 0) {
        stream->deliverTone(chunk, amplitude);
      } else {
        stream->deliverSilence(chunk);
      }
      if (auto monitor = backend_->stream("output.monitor"); systemSilence && monitor && monitor->isOpen()) {
        monitor->deliverSilence(chunk);
      }
      settle();
      settle();
      // Whole milliseconds that add up to the exact total.
      const auto before = std::llround(done * 1000);
      const auto after = std::llround((done + chunk) * 1000);
      scheduler_->advance(std::chrono::milliseconds(after - before));
    }
    settle();
  }

  std::filesystem::path session() const { return *recorder_->currentSessionURL(); }
  platform::Json health() const {
    return platform::JsonFile::readObject(session() / SessionFileNames::recordingHealth).object;
  }
  std::vector<RecordingAlarmEvent> alarms() {
    std::lock_guard lock(mutex_);
    return alarms_;
  }
  bool raised(RecordingAlarmCode code) {
    for (const auto& event : alarms()) {
      if (event.code == code && event.kind == RecordingAlarmEvent::Kind::raised) return true;
    }
    return false;
  }
  void setDiskBytes(std::optional<std::int64_t> bytes) {
    std::lock_guard lock(mutex_);
    diskBytes_ = bytes;
  }

  std::unique_ptr<testing::TemporaryHome> home_;
  std::filesystem::path dataDirectory_;
  std::unique_ptr<platform::Preferences> preferences_;
  std::shared_ptr<testing::FakeCaptureBackend> backend_;
  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds(1'800'000'000)}};
  std::shared_ptr<FakeRecorderScheduler> scheduler_;
  // The recorder's waits for the sound server end before what they reach goes.
  platform::TaskRoot tasks_;
  std::shared_ptr<AudioRecorder> recorder_;
  std::mutex mutex_;
  std::optional<std::int64_t> diskBytes_ = 50'000'000'000;
  std::vector<RecordingAlarmEvent> alarms_;
  std::vector<std::string> warnings_;
  std::vector<std::string> recoveries_;
  std::vector<std::string> errors_;
};

}  // namespace murmelvane::app
