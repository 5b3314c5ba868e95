// The system clock, the steady timeline, and a clock for tests that moves only when told to.
#include "platform/Clock.h"

namespace murmelvane::platform {

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point monotonicNow() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

SteadyTimeline::SteadyTimeline(const Clock& clock)
    : clock_(&clock), wallAnchor_(clock.now()), steadyAnchor_(clock.monotonicNow()) {}

TimePoint SteadyTimeline::now() const {
  return wallAnchor_ +
         std::chrono::duration_cast<TimePoint::duration>(clock_->monotonicNow() - steadyAnchor_);
}

TimePoint SteadyTimeline::date(TimePoint moment) const {
  return clock_->now() - (now() - moment);
}

TimePoint SteadyTimeline::moment(TimePoint date) const {
  return now() - (clock_->now() - date);
}

// The monotonic reading starts far from zero so that code subtracting intervals from it never
// lands before the epoch of steady_clock.
FakeClock::FakeClock(TimePoint start) : wall_(start), steady_(std::chrono::hours(24 * 365)) {}

TimePoint FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

std::chrono::steady_clock::time_point FakeClock::monotonicNow() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

void FakeClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  wall_ += by;
  if (by.count() > 0) steady_ += by;
}

void FakeClock::set(TimePoint time) {
  std::lock_guard lock(mutex_);
  wall_ = time;
}

}  // namespace murmelvane::platform
