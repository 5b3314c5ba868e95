// The loopback listener a sign-in flow is waiting on, held for one service that runs one such flow
// at a time (the calendar's sign-in, the Drive folder picker).
#pragma once

#include <memory>
#include <mutex>

#include "platform/google/LoopbackRedirectListener.h"

namespace murmelvane::platform {

class CurrentLoopbackListener {
 public:
  using Listener = std::shared_ptr<LoopbackRedirectListener>;

  // Makes `listener` the current one; a flow still waiting on the one it replaces ends cancelled.
  void replace(Listener listener);
  // The current listener, or null.
  Listener get() const;
  // Ends the current flow's wait (a cancel from the user) and forgets its listener.
  void cancel();

  // Ends a flow's listener when the flow ends, however it ends. It forgets the listener only while
  // it is still the current one: a newer flow's listener stays.
  class Release {
   public:
    Release(CurrentLoopbackListener& current, Listener listener);
    ~Release();
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

   private:
    CurrentLoopbackListener& current_;
    Listener listener_;
  };

 private:
  mutable std::mutex mutex_;
  Listener listener_;
};

}  // namespace murmelvane::platform
