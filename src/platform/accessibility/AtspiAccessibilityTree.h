// The accessibility tree of other applications over AT-SPI2: the registry's applications, their
// windows and elements, read with D-Bus calls on a private connection to the accessibility bus.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility/AccessibilityTree.h"

namespace murmelvane::platform {

// Threading: one thread at a time. Requests are synchronous D-Bus calls with the element's
// timeout; they need no main loop, so the tracker's own thread may make them while the
// application's main loop runs elsewhere.
class AtspiAccessibilityTree : public AccessibilityTree {
 public:
  // `busAddress`: the accessibility bus to use; nullopt asks the session bus's org.a11y.Bus.
  explicit AtspiAccessibilityTree(std::optional<std::string> busAddress = std::nullopt);
  ~AtspiAccessibilityTree() override;
  AtspiAccessibilityTree(const AtspiAccessibilityTree&) = delete;
  AtspiAccessibilityTree& operator=(const AtspiAccessibilityTree&) = delete;

  bool isAvailable() override;
  std::optional<AccessibilityElement> application(pid_t pid, int timeoutMilliseconds) override;
  int windows(const AccessibilityElement& application, std::vector<AccessibilityWindow>& out) override;
  int read(const AccessibilityElement& element, AccessibilityAttributes& out) override;
  int children(const AccessibilityElement& element, std::vector<AccessibilityElement>& out) override;
  int roleName(const AccessibilityElement& element, std::string& out) override;

 private:
  struct Connection;
  bool connect();
  // One string property of the Accessible interface; false (and the code) when the request failed.
  bool stringProperty(const AccessibilityElement& element, const char* name, std::string& out, int& code);

  std::optional<std::string> busAddress_;
  std::unique_ptr<Connection> connection_;
  std::map<std::string, pid_t> pidByBusName_;  // unique bus names are never reused on one bus
};

}  // namespace murmelvane::platform
