// Delayed work of the coordinator's parts on the main thread: a scheduler the tests fire by hand, or a
// single-shot QTimer on the part that asked.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace murmelvane::app {

// Runs work after a delay on the main thread; the returned function cancels it.
using CoordinatorScheduler =
    std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

// Runs `work` after `delay` unless `alive` is gone or false by then: through `scheduler` when set,
// else a QTimer owned by `owner`. The returned function cancels it.
std::function<void()> runAfter(QObject* owner, const CoordinatorScheduler& scheduler,
                               std::weak_ptr<bool> alive, std::chrono::milliseconds delay,
                               std::function<void()> work);

// Wraps `work` so that it does nothing once `alive` is gone or false.
inline std::function<void()> whileAlive(std::weak_ptr<bool> alive, std::function<void()> work) {
  return [alive = std::move(alive), work = std::move(work)] {
    if (auto flag = alive.lock(); flag && *flag) work();
  };
}

}  // namespace murmelvane::app
