// Injectable time, so timing rules are tested in milliseconds without waiting.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/Dates.h"

namespace murmelvane::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;  // wall clock
  virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
  static Clock& system();
};

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{std::chrono::seconds(1'800'000'000)});
  TimePoint now() const override;
  std::chrono::steady_clock::time_point monotonicNow() const override;
  // Moves both readings (the monotonic one never backwards).
  void advance(std::chrono::milliseconds by);
  // Sets the wall clock only, as when the user changes the system time.
  void set(TimePoint time);

 private:
  mutable std::mutex mutex_;
  TimePoint wall_;
  std::chrono::steady_clock::time_point steady_;
};

}  // namespace murmelvane::platform
