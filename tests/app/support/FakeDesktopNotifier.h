// A desktop notifier that shows nothing: it keeps what was posted and withdrawn, answers at once,
// and lets a test click a notification or take the service away.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/notifications/DesktopNotifier.h"

namespace murmelvane::testing {

class FakeDesktopNotifier : public app::DesktopNotifier {
 public:
  void post(Notification notification, Posted posted = {}) override {
    bool shown = false;
    {
      std::lock_guard lock(lock_);
      shown = available_;
      if (shown) posted_.push_back(notification);
    }
    if (posted) posted(shown, shown ? std::string() : std::string("no notification service"));
  }
  void withdraw(const std::string& tag) override {
    std::lock_guard lock(lock_);
    withdrawn_.push_back(tag);
  }
  void checkAvailable(std::function<void(bool available)> answer) override {
    bool available = false;
    {
      std::lock_guard lock(lock_);
      available = available_;
    }
    if (answer) answer(available);
  }
  void waitForPendingCalls() override {}

  void setAvailable(bool available) {
    std::lock_guard lock(lock_);
    available_ = available;
  }
  std::vector<Notification> posted() const {
    std::lock_guard lock(lock_);
    return posted_;
  }
  std::vector<std::string> withdrawn() const {
    std::lock_guard lock(lock_);
    return withdrawn_;
  }
  // A click on the last notification posted under `tag`; false when there is none to click.
  bool click(const std::string& tag) const {
    std::function<void()> onActivated;
    {
      std::lock_guard lock(lock_);
      for (auto it = posted_.rbegin(); it != posted_.rend(); ++it) {
        if (it->tag == tag) {
          onActivated = it->onActivated;
          break;
        }
      }
    }
    if (!onActivated) return false;
    onActivated();
    return true;
  }

 private:
  mutable std::mutex lock_;
  bool available_ = true;
  std::vector<Notification> posted_;
  std::vector<std::string> withdrawn_;
};

}  // namespace murmelvane::testing
