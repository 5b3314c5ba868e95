// Which running programs the call-speaker tracker looks at: the call applications and browsers by
// executable name (the Linux stand-in for bundle identifiers), and the candidate list built from the
// desktop's windows and /proc.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/speakers/CallPlatform.h"
#include "platform/accessibility/DesktopWindows.h"
#include "platform/accessibility/ProcessIdentity.h"

namespace murmelvane::app {

// One running application the poll may look at.
struct CandidateApp {
  platform::ProcessIdentity process;
  std::string bundleIdentifier;  // the executable's name
  bool isActive = false;         // it owned the active window when the list was built
  std::optional<std::string> version;

  bool operator==(const CandidateApp&) const = default;
};

struct CallSpeakerApps {
  // The call service of a native call application, or nullopt.
  static std::optional<CallPlatform> callPlatform(std::string_view bundleIdentifier);
  static bool isChromiumBrowser(std::string_view bundleIdentifier);
  // Chromium browsers whose enhanced accessibility the tracker may switch on (web-app shims not).
  static bool isSwitchableChromiumBrowser(std::string_view bundleIdentifier);
  static bool isOtherBrowser(std::string_view bundleIdentifier);
  static bool isBrowser(std::string_view bundleIdentifier);
  // Browsers whose pages stay hidden until enhanced accessibility is on; none ship on Linux.
  static bool hidesPagesUntilEnhanced(std::string_view bundleIdentifier);

  // The candidates among the processes that own the desktop's windows, in window order, one per
  // process; `procRoot` is read for each process's executable and start time.
  static std::vector<CandidateApp> candidates(const platform::DesktopWindowList& windows,
                                              const std::string& procRoot = "/proc");
};

}  // namespace murmelvane::app
