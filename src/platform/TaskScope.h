// The owner of background work: everything started through a scope is counted in it and in every
// scope above it, so the top one can stop all of it and wait, with a deadline, until none is left.
//
// Usage: an object takes its scope from what builds it (the engine's tasks(), UiContext::tasks(),
// a service's dependencies) and starts every piece of its work through it:
//
//   platform::TaskScope tasks_;    // handed in: a scope under the engine's
//   platform::Lifeline lifeline_;  // ended first thing in the destructor
//
//   tasks_.run<Summary>(
//       lifeline_.ref(),
//       [folder = folder_, drive = drive_](std::stop_token stop) { return drive->summary(folder, stop); },
//       [this](Summary summary) { show(summary); });  // main thread, only while this object lives
//
// Who waits: the owner of the root. The engine's end asks its whole tree to stop, answers the main
// thread until the work is done (or its deadline passes), and only then lets its objects go. An
// object whose work reaches its own members stops and joins its scope in its destructor
// (requestStop(), then join()); one whose work only posts back through a Lifeline::Ref lets it run
// out. Long work looks at its stop_token and returns early once it is stopped.
//
// What work may capture: copies of what it reads, shared_ptrs it holds, platform::Kept handles from
// an object's Keeper (`drive_` above) and a Lifeline::Ref; `this` only in what that Ref posts. A raw
// pointer to an engine object, or its address, captured into work is refused by the layer check:
// nothing in its type keeps the object there for as long as the work runs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/Lifeline.h"
#include "platform/Tasks.h"

namespace murmelvane::platform {

// A tree of scopes: a TaskRoot is the top of one, child() hangs a scope under any of them. Work
// started through a scope belongs to every scope above it too: a stop of any of them reaches it
// (through its stop_token) and a join of any of them waits for it. A TaskScope is a handle: copies
// are the same scope, and the last one going leaves the scope's work to the scopes above, which
// still stop and join it. The TaskRoot is owned: its end stops and joins everything under it (its
// owner joins it with a deadline first).
//
// Threading: every member may be called from any thread, a worker of the scope included, but a
// join, which is never called from a worker of the scope it joins: it would wait for itself. A
// const handle still starts and stops work: it is the scope that holds it, not the handle.
class TaskScope {
 public:
  // No scope: a holder fills it in before use (run() on it throws std::logic_error).
  TaskScope() = default;
  explicit operator bool() const { return node_ != nullptr; }

  // A scope under this one (stopped by its stop, waited for by its join).
  TaskScope child() const;

  // Runs work on the shared workers; the work's stop_token is stopped by this scope's stop, by any
  // scope's above it and by the handle's requestStop(). The scope counts the work until it has
  // returned and what it captured is gone. Work started after a stop still runs and sees it stopped.
  Tasks::Handle run(std::function<void(std::stop_token)> work) const;

  // Runs work on the shared workers, then `done` with its result on the main thread while `owner`
  // still lives there (a result for an owner that went is dropped).
  template <typename T>
  Tasks::Handle run(Lifeline::Ref owner, std::function<T(std::stop_token)> work,
                    std::function<void(T)> done) const {
    return run([owner = std::move(owner), work = std::move(work),
                done = std::move(done)](std::stop_token stop) mutable {
      auto result = std::make_shared<Tasks::Result<T>>(Tasks::Result<T>{work(stop)});
      owner.post([result = std::move(result), done = std::move(done)] { done(std::move(result->value)); });
    });
  }

  // Runs work on the shared workers, then `done` with its result on the main thread; `done` checks
  // for itself that what it reaches is still there (a QPointer, say).
  template <typename T>
  Tasks::Handle run(std::function<T(std::stop_token)> work, std::function<void(T)> done) const {
    return run([work = std::move(work), done = std::move(done)](std::stop_token stop) mutable {
      auto result = std::make_shared<Tasks::Result<T>>(Tasks::Result<T>{work(stop)});
      MainThread::post([result = std::move(result), done = std::move(done)] { done(std::move(result->value)); });
    });
  }

  // Asks all work of this scope and of the scopes under it to stop, including work started later.
  void requestStop() const;
  bool stopRequested() const;
  // No work of this scope or of one under it is queued or running.
  bool isFinished() const;
  // Waits until isFinished() or the deadline; false when work was still going at the deadline.
  // `meanwhile`, when given, is called every few milliseconds while it waits (the main thread
  // answers there what the work asks it).
  bool joinUntil(std::chrono::steady_clock::time_point deadline, const std::function<void()>& meanwhile = {});
  // Waits, without a deadline, until isFinished().
  void join();

 protected:
  struct Node;
  explicit TaskScope(std::shared_ptr<Node> node);

 private:
  Node& node() const;
  std::shared_ptr<Node> node_;
};

// The top of a tree of scopes, owned where the work must end: its end stops and joins all of it.
class TaskRoot : public TaskScope {
 public:
  TaskRoot();
  ~TaskRoot();
  TaskRoot(const TaskRoot&) = delete;
  TaskRoot& operator=(const TaskRoot&) = delete;
};

}  // namespace murmelvane::platform
