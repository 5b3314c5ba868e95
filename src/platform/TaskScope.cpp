// The owner of background work, and the tree its stops and joins run through.
#include "platform/TaskScope.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace murmelvane::platform {

struct TaskScope::Node {
  explicit Node(std::shared_ptr<Node> above) : parent(std::move(above)) {
    if (parent) forwardStop.emplace(parent->stop.get_token(), [this] { stop.request_stop(); });
  }

  // Counts work in this node and every node above it (one lock at a time, never nested).
  void started() {
    for (Node* node = this; node != nullptr; node = node->parent.get()) {
      std::lock_guard lock(node->mutex);
      ++node->pending;
    }
  }
  void ended() {
    for (Node* node = this; node != nullptr; node = node->parent.get()) {
      {
        std::lock_guard lock(node->mutex);
        --node->pending;
      }
      node->changed.notify_all();
    }
  }

  // A child holds its parent, never the other way round: a parent reaches its children's work
  // through the counts and the forwarded stop alone.
  const std::shared_ptr<Node> parent;
  std::stop_source stop;
  std::optional<std::stop_callback<std::function<void()>>> forwardStop;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t pending = 0;  // guarded by mutex: work of this node and the nodes under it
};

TaskScope::TaskScope(std::shared_ptr<Node> node) : node_(std::move(node)) {}

TaskRoot::TaskRoot() : TaskScope(std::make_shared<Node>(nullptr)) {}

TaskRoot::~TaskRoot() {
  requestStop();
  join();
}

TaskScope::Node& TaskScope::node() const {
  if (!node_) throw std::logic_error("TaskScope: work started through no scope");
  return *node_;
}

TaskScope TaskScope::child() const {
  node();
  return TaskScope(std::make_shared<Node>(node_));
}

Tasks::Handle TaskScope::run(std::function<void(std::stop_token)> work) const {
  node().started();
  // Counted off once the work has returned (or thrown) and what it captured is gone; shared by the
  // copies a std::function may make, and counted off too when the work never reaches the pool.
  struct Counted {
    std::shared_ptr<Node> node;
    ~Counted() { node->ended(); }
  };
  std::shared_ptr<Counted> counted(new Counted{node_});
  return Tasks::run([counted = std::move(counted), work = std::move(work)](std::stop_token own) mutable {
    const auto ending = std::move(counted);
    const auto running = std::move(work);
    std::stop_source stop;
    const std::stop_callback byHandle(own, [&stop] { stop.request_stop(); });
    const std::stop_callback byScope(ending->node->stop.get_token(), [&stop] { stop.request_stop(); });
    running(stop.get_token());
  });
}

void TaskScope::requestStop() const {
  node().stop.request_stop();
}

bool TaskScope::stopRequested() const {
  return node().stop.stop_requested();
}

bool TaskScope::isFinished() const {
  Node& scope = node();
  std::lock_guard lock(scope.mutex);
  return scope.pending == 0;
}

bool TaskScope::joinUntil(std::chrono::steady_clock::time_point deadline,
                          const std::function<void()>& meanwhile) {
  using namespace std::chrono_literals;
  Node& scope = node();
  std::unique_lock lock(scope.mutex);
  const auto done = [&scope] { return scope.pending == 0; };
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (!meanwhile) {
      scope.changed.wait_until(lock, deadline, done);
      continue;
    }
    lock.unlock();
    meanwhile();
    lock.lock();
    scope.changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + 10ms), done);
  }
}

void TaskScope::join() {
  Node& scope = node();
  std::unique_lock lock(scope.mutex);
  scope.changed.wait(lock, [&scope] { return scope.pending == 0; });
}

}  // namespace murmelvane::platform
