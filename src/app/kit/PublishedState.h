// A service's state as one snapshot that any thread may change and read, handed after each change to
// one observer (the main thread's model that publishes it). Every change raises the snapshot's
// revision, so an observer that receives snapshots out of order keeps the newest.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace murmelvane::app {

// `State` has a member `std::uint64_t revision`. Threading: every member may be called from any
// thread; the observer runs on the thread that made the change, with no lock held.
template <typename State>
class PublishedState {
 public:
  using Observer = std::function<void(const State& state)>;

  void setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
  }
  State get() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  // Runs `change` on the state under the lock (it must not call out); when it returns true the state
  // changed and the observer gets the new snapshot.
  template <typename Change>
  bool update(Change&& change) {
    State snapshot;
    Observer notify;
    {
      std::lock_guard lock(mutex_);
      if (!change(state_)) return false;
      ++state_.revision;
      snapshot = state_;
      notify = observer_;
    }
    if (notify) notify(snapshot);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  State state_;        // guarded by mutex_
  Observer observer_;  // guarded by mutex_
};

}  // namespace murmelvane::app
