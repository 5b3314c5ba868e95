// Time for the floating panels' delayed steps: the uptime they measure grace periods with, and
// work run on the main thread after a delay. The application's runs on Qt's timers; the tests
// move a clock by hand.
//
// Threading: main thread.
#pragma once

#include <chrono>
#include <functional>

namespace murmelvane::app {

class PanelTimers {
 public:
  virtual ~PanelTimers() = default;
  // Time since an arbitrary start, never going back.
  virtual std::chrono::milliseconds uptime() const = 0;
  // Runs `work` on the main thread after `delay`, also while a menu is open. Nothing cancels it:
  // the work checks whether it is still wanted.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;

  static PanelTimers& system();
};

}  // namespace murmelvane::app
