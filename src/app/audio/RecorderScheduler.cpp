// The recorder's real scheduler.
#include "app/audio/RecorderScheduler.h"

namespace murmelvane::app {

namespace {

class QueueScheduler : public RecorderScheduler {
 public:
  Handle schedule(platform::SerialQueue& queue, std::chrono::milliseconds delay,
                  std::function<void()> work) override {
    auto cancellable = queue.after(delay, std::move(work));
    return Handle([cancellable]() mutable { cancellable.cancel(); });
  }
};

}  // namespace

std::shared_ptr<RecorderScheduler> RecorderScheduler::system() {
  static const auto instance = std::make_shared<QueueScheduler>();
  return instance;
}

}  // namespace murmelvane::app
