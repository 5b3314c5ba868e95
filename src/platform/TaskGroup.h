// The workers one owner started, kept so that none outlives what it uses: the owner stops and
// waits for them as it goes.
#pragma once

#include <mutex>
#include <vector>

#include "platform/Tasks.h"

namespace murmelvane::platform {

// Threading: every member may be called from any thread but the group's own workers.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Keeps the handle (forgetting the ones that finished); returns it for the caller's own use.
  Tasks::Handle add(Tasks::Handle handle);
  // Asks every kept worker to stop.
  void requestStop();
  // Blocks until every kept worker has returned, added meanwhile included.
  void wait();
  // No kept worker is still running.
  bool isFinished() const;

 private:
  mutable std::mutex lock_;
  std::vector<Tasks::Handle> handles_;  // guarded by lock_
};

}  // namespace murmelvane::platform
