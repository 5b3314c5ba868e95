// The latest level meters of a capture (mixed and microphone), stored from any thread and
// published on the main thread at most a few times a second.
#pragma once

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
  // At most `maximumPublishRate` publications per second (at least 1).
  explicit RecordingMeterStore(double maximumPublishRate);
  ~RecordingMeterStore();

  // Any thread. Stores the levels; schedules one publication unless one is already scheduled.
  void update(double mixedAverage, double mixedPeak, double microphoneAverage, double microphonePeak);
  // Any thread: the microphone levels of the latest snapshot become 0 (a muted microphone).
  void clearMicrophoneLevel();

  // Main thread: the last published snapshot, and who is told when it changes.
  RecordingMeterSnapshot published() const;
  void setObserver(std::function<void(const RecordingMeterSnapshot&)> observer);
  // Any thread: the latest stored snapshot.
  RecordingMeterSnapshot latest() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace murmelvane::app
