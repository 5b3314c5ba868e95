// Delayed work of the coordinator's parts on the main thread: a scheduler the tests fire by hand, or a
// single-shot QTimer on the part that asked.
#pragma once

#include <chrono>
#include <functional>

#include "platform/Lifeline.h"

class QObject;

namespace murmelvane::app {

// Runs work after a delay on the main thread; the returned function cancels it.
using CoordinatorScheduler =
    std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

// Runs `work` after `delay` unless the owner of `alive` has ended by then: through `scheduler` when
// set, else a QTimer owned by `owner`. The returned function cancels it.
std::function<void()> runAfter(QObject* owner, const CoordinatorScheduler& scheduler, platform::Lifeline::Ref alive,
                               std::chrono::milliseconds delay, std::function<void()> work);

}  // namespace murmelvane::app
