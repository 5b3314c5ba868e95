// The throttled meter store.
#include "app/audio/RecordingMeterStore.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

struct RecordingMeterStore::State {
  Timing timing;
  std::chrono::steady_clock::duration minimumInterval;
  std::mutex mutex;
  RecordingMeterSnapshot latest;
  bool publicationScheduled = false;
  std::optional<std::chrono::steady_clock::time_point> lastPublication;
  // Main thread only.
  RecordingMeterSnapshot published;
  std::function<void(const RecordingMeterSnapshot&)> observer;

  static void publish(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state) return;
    RecordingMeterSnapshot snapshot;
    {
      std::lock_guard lock(state->mutex);
      state->publicationScheduled = false;
      state->lastPublication = state->timing.now();
      snapshot = state->latest;
    }
    if (snapshot == state->published) return;
    state->published = snapshot;
    if (state->observer) state->observer(snapshot);
  }

  void schedulePublication(const std::shared_ptr<State>& self) {
    const auto now = timing.now();
    std::chrono::steady_clock::duration wait{};
    {
      std::lock_guard lock(mutex);
      if (publicationScheduled) return;
      publicationScheduled = true;
      if (lastPublication) wait = std::max(*lastPublication + minimumInterval - now, std::chrono::steady_clock::duration::zero());
    }
    std::weak_ptr<State> weak = self;
    timing.publishAfter(wait, [weak] { publish(weak); });
  }
};

RecordingMeterStore::Timing RecordingMeterStore::Timing::system() {
  Timing timing;
  timing.now = [] { return std::chrono::steady_clock::now(); };
  timing.publishAfter = [](std::chrono::steady_clock::duration delay, std::function<void()> publication) {
    if (delay <= std::chrono::steady_clock::duration::zero()) {
      platform::MainThread::post(std::move(publication));
      return;
    }
    // The throttle waits on a timer thread of its own, so the main thread is never held up.
    static platform::SerialQueue timers("Meter publication");
    timers.after(std::chrono::ceil<std::chrono::milliseconds>(delay),
                 [publication = std::move(publication)] { platform::MainThread::post(publication); });
  };
  return timing;
}

RecordingMeterStore::RecordingMeterStore(double maximumPublishRate, Timing timing)
    : state_(std::make_shared<State>()) {
  state_->timing = std::move(timing);
  // A rate below one (or not a number) gives one publication a second.
  const double rate = maximumPublishRate >= 1 ? maximumPublishRate : 1.0;
  state_->minimumInterval =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

RecordingMeterStore::~RecordingMeterStore() = default;

std::chrono::steady_clock::duration RecordingMeterStore::minimumPublishInterval() const {
  return state_->minimumInterval;
}

void RecordingMeterStore::update(double mixedAverage, double mixedPeak, double microphoneAverage,
                                 double microphonePeak) {
  {
    std::lock_guard lock(state_->mutex);
    state_->latest.mixed = {mixedAverage, mixedPeak};
    state_->latest.microphone = {microphoneAverage, microphonePeak};
  }
  state_->schedulePublication(state_);
}

void RecordingMeterStore::clearMicrophoneLevel() {
  {
    std::lock_guard lock(state_->mutex);
    state_->latest.microphone = {};
  }
  state_->schedulePublication(state_);
}

RecordingMeterSnapshot RecordingMeterStore::published() const {
  return state_->published;
}

void RecordingMeterStore::setObserver(std::function<void(const RecordingMeterSnapshot&)> observer) {
  state_->observer = std::move(observer);
}

RecordingMeterSnapshot RecordingMeterStore::latest() const {
  std::lock_guard lock(state_->mutex);
  return state_->latest;
}

}  // namespace murmelvane::app
