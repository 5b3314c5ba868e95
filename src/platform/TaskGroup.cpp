// The workers one owner started.
#include "platform/TaskGroup.h"

namespace murmelvane::platform {

Tasks::Handle TaskGroup::add(Tasks::Handle handle) {
  std::lock_guard lock(lock_);
  std::erase_if(handles_, [](const Tasks::Handle& worker) { return worker.isFinished(); });
  handles_.push_back(handle);
  return handle;
}

void TaskGroup::requestStop() {
  std::lock_guard lock(lock_);
  for (auto& worker : handles_) worker.requestStop();
}

void TaskGroup::wait() {
  // Never waits under the lock: a worker may add a successor while it ends.
  for (;;) {
    std::vector<Tasks::Handle> handles;
    {
      std::lock_guard lock(lock_);
      handles.swap(handles_);
    }
    if (handles.empty()) return;
    for (const auto& worker : handles) worker.wait();
  }
}

bool TaskGroup::isFinished() const {
  std::lock_guard lock(lock_);
  for (const auto& worker : handles_) {
    if (!worker.isFinished()) return false;
  }
  return true;
}

}  // namespace murmelvane::platform
