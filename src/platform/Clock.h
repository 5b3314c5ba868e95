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

// Times that only the monotonic clock moves, in the shape of wall-clock dates. Anchored to the wall
// clock once, they measure what a recording keeps and how long it ran, which a step of the wall
// clock (the network correcting it after a boot or a resume, a person setting it) must not change;
// the wall clock only names folders and stamps events, and `date` turns one of these times into
// the date the wall clock gives that moment now. Thread-safe (nothing changes after construction).
class SteadyTimeline {
 public:
  explicit SteadyTimeline(const Clock& clock);
  // Now on the timeline.
  TimePoint now() const;
  // The wall clock's date of a moment on the timeline, as the wall clock reads now.
  TimePoint date(TimePoint moment) const;
  // The moment on the timeline of a wall-clock date (the inverse of `date`).
  TimePoint moment(TimePoint date) const;

 private:
  const Clock* clock_;
  TimePoint wallAnchor_;
  std::chrono::steady_clock::time_point steadyAnchor_;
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
