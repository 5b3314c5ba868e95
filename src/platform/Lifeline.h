// The one way to hand a result back to an owner on the main thread that may be gone by the time it
// arrives: the owner keeps a Lifeline, workers and callbacks keep its copyable Ref, and what they post
// through the Ref runs on the main thread only while the owner still lives there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::platform {

// Threading: the Lifeline is created anywhere and ended (or destroyed) on the main thread, so that
// the owner cannot go away while work checked through it runs there. A Ref may be copied and
// posted through from any thread.
class Lifeline {
  // What the owner and its Refs share: whether the owner still lives.
  struct State {
    std::atomic<bool> alive{true};
  };

 public:
  class Ref {
   public:
    Ref() = default;
    // Runs `work` on the main thread if the owner still lives when it gets there.
    void post(std::function<void()> work) const {
      MainThread::post([alive = alive_, work = std::move(work)] {
        if (alive && alive->alive.load()) work();
      });
    }
    // The owner still lives (meaningful on the main thread, where it ends).
    bool isAlive() const { return alive_ && alive_->alive.load(); }
    // `callback` wrapped to do nothing once the owner is gone; for callbacks that already arrive on
    // the main thread.
    template <typename Callback>
    auto guard(Callback callback) const {
      return [alive = alive_, callback = std::move(callback)](auto&&... args) mutable {
        ThreadChecks::assertMainThread("Lifeline guard");
        if (alive && alive->alive.load()) callback(std::forward<decltype(args)>(args)...);
      };
    }

   private:
    friend class Lifeline;
    explicit Ref(std::shared_ptr<const State> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const State> alive_;
  };

  Lifeline() = default;
  ~Lifeline() { end(); }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  // From now on nothing posted through a Ref of this lifeline runs (the owner's destructor calls it
  // first, before its members go).
  void end() {
    if (!alive_->alive.load()) return;
    ThreadChecks::assertMainThread("Lifeline::end");
    alive_->alive.store(false);
  }
  Ref ref() const { return Ref(alive_); }
  void post(std::function<void()> work) const { ref().post(std::move(work)); }
  bool isAlive() const { return alive_->alive.load(); }

 private:
  std::shared_ptr<State> alive_ = std::make_shared<State>();
};

}  // namespace murmelvane::platform
