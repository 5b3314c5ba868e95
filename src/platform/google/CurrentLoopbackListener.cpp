// The loopback listener a sign-in flow is waiting on.
#include "platform/google/CurrentLoopbackListener.h"

#include <utility>

namespace murmelvane::platform {

void CurrentLoopbackListener::replace(Listener listener) {
  Listener previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(listener_, std::move(listener));
  }
  // Outside the lock: cancelling wakes the previous flow, whose release takes it.
  if (previous) previous->cancel();
}

CurrentLoopbackListener::Listener CurrentLoopbackListener::get() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

void CurrentLoopbackListener::cancel() {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    listener = std::move(listener_);
  }
  if (listener) listener->cancel();
}

CurrentLoopbackListener::Release::Release(CurrentLoopbackListener& current, Listener listener)
    : current_(current), listener_(std::move(listener)) {}

CurrentLoopbackListener::Release::~Release() {
  listener_->cancel();
  std::lock_guard lock(current_.mutex_);
  if (current_.listener_ == listener_) current_.listener_.reset();
}

}  // namespace murmelvane::platform
