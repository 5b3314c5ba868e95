// The latest level meters of a capture (mixed and microphone), stored from any thread and
// published on the main thread at most a few times a second.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace murmelvane::app {

struct RecordingMeterSnapshot {
  struct Level {
    double average = 0;  // 0...1
    double peak = 0;     // 0...1
    bool operator==(const Level&) const = default;
  };
  Level mixed;
  Level microphone;
  bool operator==(const RecordingMeterSnapshot&) const = default;
};

class RecordingMeterStore {
 public:
  // How the store measures time and gets its publication onto the main thread: the application's
  // are the steady clock and a timer thread that posts to the main thread; tests move time by hand
  // and run the publications themselves.
  struct Timing {
    std::function<std::chrono::steady_clock::time_point()> now;
    // Runs `publication` on the main thread after `delay` (zero: as soon as it can). Any thread.
    std::function<void(std::chrono::steady_clock::duration delay, std::function<void()> publication)> publishAfter;
    static Timing system();
  };

  // At most `maximumPublishRate` publications per second (at least 1).
  explicit RecordingMeterStore(double maximumPublishRate, Timing timing = Timing::system());
  ~RecordingMeterStore();

  // The shortest time between two publications.
  std::chrono::steady_clock::duration minimumPublishInterval() const;

  // Any thread. Stores the levels; schedules one publication unless one is already scheduled.
  void update(double mixedAverage, double mixedPeak, double microphoneAverage, double microphonePeak);
  // Any thread: the microphone levels of the latest snapshot become 0 (a muted microphone).
  void clearMicrophoneLevel();

  // Main thread: the last published snapshot, and who is told when it changes (one observer: the
  // recorder's model, which hands the meters on to the views).
  RecordingMeterSnapshot published() const;
  void setObserver(std::function<void(const RecordingMeterSnapshot&)> observer);
  // Any thread: the latest stored snapshot.
  RecordingMeterSnapshot latest() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace murmelvane::app
