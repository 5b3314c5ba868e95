// The desktop's notification service as the application speaks to it: show a notification (a newer
// one of the same tag replaces it), withdraw one, ask whether a service is there, and hear of a
// click. One backend per system (FreedesktopNotifier over the session bus) and a fake for tests,
// chosen by the composition root.
//
// Threading: every call may come from any thread and returns at once. The backend talks to the
// service on a queue of its own, one call at a time and in the order the calls were made; the
// completions run on that queue. A notification's onActivated runs on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace murmelvane::app {

class DesktopNotifier {
 public:
  enum class Urgency { low, normal, critical };

  struct Notification {
    // A notification with the tag of one still shown replaces it; without a tag each one is new.
    std::string tag;
    std::string title;
    std::string body;
    // Critical is what passes the desktop's "do not disturb".
    Urgency urgency = Urgency::normal;
    // The desktop's default sound unless silent or a sound of the theme is named.
    bool silent = false;
    std::optional<std::string> soundName;
    std::optional<std::string> category;  // the service's category ("device.error")
    // What a click on the notification does, with the label of the action it offers; without one a
    // click only dismisses it.
    std::optional<std::string> actionLabel;
    std::function<void()> onActivated;
  };
  // A plain message: new each time, the default sound, nothing to click.
  static Notification message(std::string title, std::string body) {
    Notification notification;
    notification.title = std::move(title);
    notification.body = std::move(body);
    return notification;
  }

  // Whether the service showed it, with the service's error when it did not.
  using Posted = std::function<void(bool shown, const std::string& error)>;

  virtual ~DesktopNotifier() = default;

  virtual void post(Notification notification, Posted posted = {}) = 0;
  // Closes the notification shown under `tag`, if there is one.
  virtual void withdraw(const std::string& tag) = 0;
  // Whether a notification service runs on the session bus or can be started there.
  virtual void checkAvailable(std::function<void(bool available)> answer) = 0;
  // Waits until every call made so far has been answered (tests and shutdown).
  virtual void waitForPendingCalls() = 0;
};

}  // namespace murmelvane::app
