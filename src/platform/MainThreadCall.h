// A blocking call on the main thread from a worker: the worker waits for the answer (or the
// exception), and a call made on the main thread itself runs at once.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "platform/MainThread.h"

namespace murmelvane::platform {

// Never call from a thread the main thread may be waiting for.
template <typename T>
T onMainThread(const std::function<T()>& work) {
  if (MainThread::isCurrent()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  MainThread::post([promise, work] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return future.get();
}

}  // namespace murmelvane::platform
