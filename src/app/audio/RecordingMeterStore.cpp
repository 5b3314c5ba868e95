// The throttled meter store.
#include "app/audio/RecordingMeterStore.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

struct RecordingMeterStore::State {
  std::chrono::steady_clock::duration minimumInterval;
  std::mutex mutex;
  RecordingMeterSnapshot latest;
  bool publicationScheduled = false;
  std::chrono::steady_clock::time_point lastPublication{};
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
      state->lastPublication = std::chrono::steady_clock::now();
      snapshot = state->latest;
    }
    if (snapshot == state->published) return;
    state->published = snapshot;
    if (state->observer) state->observer(snapshot);
  }

  void schedulePublication(const std::shared_ptr<State>& self) {
    std::chrono::steady_clock::duration wait{};
    {
      std::lock_guard lock(mutex);
      if (publicationScheduled) return;
      publicationScheduled = true;
      const auto due = lastPublication + minimumInterval;
      const auto now = std::chrono::steady_clock::now();
      if (due > now) wait = due - now;
    }
    std::weak_ptr<State> weak = self;
    if (wait <= std::chrono::steady_clock::duration::zero()) {
      platform::MainThread::post([weak] { publish(weak); });
      return;
    }
    // The throttle waits on a timer thread of its own, so the main thread is never held up.
    static platform::SerialQueue timers("Meter publication");
    timers.after(std::chrono::duration_cast<std::chrono::milliseconds>(wait) + std::chrono::milliseconds(1),
                 [weak] { platform::MainThread::post([weak] { publish(weak); }); });
  }
};

RecordingMeterStore::RecordingMeterStore(double maximumPublishRate) : state_(std::make_shared<State>()) {
  state_->minimumInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / std::max(maximumPublishRate, 1.0)));
}

RecordingMeterStore::~RecordingMeterStore() = default;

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
