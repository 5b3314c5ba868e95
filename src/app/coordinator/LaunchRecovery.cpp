// The ordered launch work of the coordinator.
#include "app/coordinator/LaunchRecovery.h"

#include <memory>

namespace murmelvane::app {

void LaunchRecovery::run(const Steps& steps, std::function<void()> done) {
  runInOrder({steps.walkLibrary, steps.finishInterruptedDiscards, steps.repairInterruptedCaptures, steps.removeLeftovers,
              steps.waitForGeminiKeyCheck, steps.recoverInterruptedSessions, steps.removeLeftoverSidecars},
             std::move(done));
}

void LaunchRecovery::runInOrder(std::vector<Step> steps, std::function<void()> done) {
  auto remaining = std::make_shared<std::vector<Step>>(std::move(steps));
  auto finished = std::make_shared<std::function<void()>>(std::move(done));
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  // The chain keeps itself alive through the continuations it hands out, and lets go at the end.
  *next = [remaining, finished,
           weakNext = std::weak_ptr<std::function<void(std::size_t)>>(next)](std::size_t index) {
    auto self = weakNext.lock();
    while (index < remaining->size() && !(*remaining)[index]) ++index;
    if (index >= remaining->size() || !self) {
      if (*finished) (*finished)();
      return;
    }
    (*remaining)[index]([self, index] { (*self)(index + 1); });
  };
  (*next)(0);
}

}  // namespace murmelvane::app
