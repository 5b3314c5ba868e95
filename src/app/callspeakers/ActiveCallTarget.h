// One call window (or the call windows of one native application) that a poll may read, and one web
// page found inside a browser window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/speakers/CallPlatform.h"
#include "platform/accessibility/AccessibilityTree.h"
#include "platform/accessibility/ProcessIdentity.h"

namespace murmelvane::app {

struct ActiveCallTarget {
  platform::ProcessIdentity process;
  std::string bundleIdentifier;
  CallPlatform platform = CallPlatform::zoom;
  platform::AccessibilityElement appElement;
  std::vector<platform::AccessibilityElement> windows;  // a browser target has exactly one
  std::vector<std::string> windowTitles;                // a browser target: the page title when found
  bool isBrowser = false;
  int priority = 0;
  bool appIsActive = false;
  bool isFloatingWindow = false;

  // The bundle identifier, a space and the platform: what the frame events call a window.
  std::string windowKey() const;
};

struct WebAreaHit {
  platform::AccessibilityElement element;
  std::optional<std::string> url;
  std::optional<std::string> title;
};

}  // namespace murmelvane::app
