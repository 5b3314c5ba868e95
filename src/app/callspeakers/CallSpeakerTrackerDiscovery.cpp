// Call-window discovery: which running call applications and browser windows show a call now, best
// first; the web-page search inside browser windows; the per-process backoff.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "core/calendar/MeetingServiceHosts.h"
#include "core/speakers/CallSpeakerParser.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::AccessibilityCode;
using platform::AccessibilityElement;
using platform::AccessibilityWindow;
using platform::ProcessIdentity;
using platform::Text;
using platform::TimePoint;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

double secondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

struct NativeWindows {
  std::vector<AccessibilityElement> windows;
  std::vector<std::string> titles;
  bool meeting = false;
};

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return Text::contains(text, word); });
}

// A native application's call windows: its meeting windows when it has any, else its other call
// windows; settings and sign-in windows never.
NativeWindows nativeCallWindows(const std::vector<AccessibilityWindow>& windows, CallPlatform platform) {
  NativeWindows meeting{{}, {}, true};
  NativeWindows other{{}, {}, false};
  for (const auto& window : windows) {
    const std::string title = Text::lowercased(window.title);
    if (containsAny(title, {"settings", "preferences", "configuración", "preferencias", "sign in", "login"}))
      continue;
    bool isMeeting = false;
    bool isOther = false;
    switch (platform) {
      case CallPlatform::zoom:
        isMeeting = containsAny(title, {"zoom meeting", "zoom webinar", "participants"});
        isOther = Text::contains(title, "zoom workplace") || title.empty();
        break;
      case CallPlatform::googleMeet:
        isMeeting = true;
        break;
      case CallPlatform::teams:
        isMeeting = containsAny(title, {"meeting", "call", "reunión"});
        isOther = Text::contains(title, "teams");
        break;
      case CallPlatform::webex:
        isMeeting = containsAny(title, {"meeting", "participants"});
        isOther = Text::contains(title, "webex");
        break;
    }
    NativeWindows* into = isMeeting ? &meeting : isOther ? &other : nullptr;
    if (into == nullptr || into->windows.size() >= 5) continue;
    into->windows.push_back(window.element);
    if (!window.title.empty()) into->titles.push_back(window.title);
  }
  return meeting.windows.empty() ? other : meeting;
}

bool isFloating(const AccessibilityWindow& window) {
  // A top-level window without title bar or border: the call's picture-in-picture window.
  return window.roleName == "window" ||
         (!window.fullScreen && window.minimizeButton == platform::MinimizeButtonState::missing);
}

std::string oneLine(const std::string& text) {
  return Text::trim(Text::replaceAll(Text::replaceAll(text, "\r", " "), "\n", " "));
}

}  // namespace

void CallSpeakerTracker::recordAppVersions(const std::vector<CandidateApp>& apps) {
  if (!session_) return;
  for (const auto& app : apps) {
    if (!app.version) continue;
    auto known = session_->appVersions.find(app.bundleIdentifier);
    if (known != session_->appVersions.end() && known->second == *app.version) continue;
    if (session_->appVersions.size() >= 12) break;
    session_->appVersions[app.bundleIdentifier] = *app.version;
  }
}

std::vector<ActiveCallTarget> CallSpeakerTracker::activeCallTargets(
    const std::vector<CandidateApp>& apps, const std::optional<ProcessIdentity>& sticky,
    std::optional<CallPlatform> stickyPlatform, TimePoint now, std::uint64_t generation,
    SteadyTime deadline) {
  std::vector<ActiveCallTarget> targets;
  recordAppVersions(apps);
  // The application's element with its windows; none while it is backed off or when it does not answer.
  const auto reachable =
      [&](const CandidateApp& app,
          std::vector<AccessibilityWindow>& windows) -> std::optional<AccessibilityElement> {
    if (const auto until = backoffUntilByPID_.find(app.process);
        until != backoffUntilByPID_.end() && now < until->second)
      return std::nullopt;
    auto element = environment_.tree->application(app.process.pid, axMessagingTimeoutMilliseconds);
    if (element) recordAXError(environment_.tree->windows(*element, windows));
    return element;
  };

  // Native call applications first.
  for (const auto& app : apps) {
    const auto platform = CallSpeakerApps::callPlatform(app.bundleIdentifier);
    if (!platform) continue;
    if (!generationIsActive(generation) || monotonicNow() >= deadline) break;
    std::vector<AccessibilityWindow> windows;
    const auto element = reachable(app, windows);
    if (!element) continue;
    NativeWindows found = nativeCallWindows(windows, *platform);
    if (found.windows.empty()) continue;
    const int base = found.meeting ? 30 : 10;
    const bool isSticky = sticky && stickyPlatform && *sticky == app.process && *stickyPlatform == *platform;
    ActiveCallTarget target;
    target.process = app.process;
    target.bundleIdentifier = app.bundleIdentifier;
    target.platform = *platform;
    target.appElement = *element;
    target.windows = std::move(found.windows);
    target.windowTitles = std::move(found.titles);
    target.priority = isSticky ? base + 50 : base + (app.isActive ? 5 : 0);
    target.appIsActive = app.isActive;
    targets.push_back(std::move(target));
  }

  // Then browser windows.
  for (const auto& app : apps) {
    if (!CallSpeakerApps::isBrowser(app.bundleIdentifier)) continue;
    if (!generationIsActive(generation) || monotonicNow() >= deadline) break;
    std::vector<AccessibilityWindow> windows;
    const auto element = reachable(app, windows);
    if (!element) continue;

    const bool hidesPages = CallSpeakerApps::hidesPagesUntilEnhanced(app.bundleIdentifier);
    const bool isSticky = sticky && *sticky == app.process;
    const auto lastProbe = lastDiscoveryProbeByPID_.find(app.process);
    const bool probeDue =
        lastProbe == lastDiscoveryProbeByPID_.end() || secondsBetween(lastProbe->second, now) >= 10.0;
    const bool probeAllowed = isSticky || (app.isActive && hidesPages && probeDue);
    const int base = app.isActive ? 30 : 25;
    bool probed = false;
    bool newlyEnabled = false;
    const std::size_t targetsBefore = targets.size();

    const auto addTarget = [&](const AccessibilityWindow& window, CallPlatform platform, std::string title,
                               bool floating) {
      ActiveCallTarget target;
      target.process = app.process;
      target.bundleIdentifier = app.bundleIdentifier;
      target.platform = platform;
      target.appElement = *element;
      target.windows = {window.element};
      if (!title.empty()) target.windowTitles = {std::move(title)};
      target.isBrowser = true;
      target.appIsActive = app.isActive;
      target.isFloatingWindow = floating;
      target.priority =
          (isSticky && stickyPlatform && *stickyPlatform == platform ? 75 : base) - (floating ? 2 : 0);
      targets.push_back(std::move(target));
    };
    const auto recordUnmatched = [&](const std::string& title) {
      if (title.empty() || !session_) return;
      // Unrelated windows (mail, documents) are described by their shape only, never their text.
      if (session_->matchedWindowPolls == 0)
        appendBounded(CallSpeakerParser::unmatchedWindowEntry(app.bundleIdentifier, oneLine(title)),
                      session_->candidateWindowTitlesWhenUnmatched, 10);
      appendBounded(CallSpeakerParser::unmatchedWindowEntry(app.bundleIdentifier, title),
                    session_->browserProbe.unmatchedTitleShapes, 12);
    };

    for (std::size_t index = 0; index < windows.size(); ++index) {
      if (!generationIsActive(generation) || monotonicNow() >= deadline) break;
      const AccessibilityWindow& window = windows[index];
      const bool floating = isFloating(window);
      std::optional<CallPlatform> platform;
      if (!window.title.empty())
        platform = CallSpeakerParser::platformFromWindowTitle(window.title, floating);
      if (session_) {
        session_->browserProbe.windowsChecked += 1;
        if (platform) session_->browserProbe.titleMatches += 1;
      }
      if (platform) {
        addTarget(window, *platform, window.title, floating);
        continue;
      }
      const bool mayProbe =
          index < 2 &&
          (probeAllowed || (CallSpeakerApps::isOtherBrowser(app.bundleIdentifier) && app.isActive));
      if (!mayProbe) {
        if (session_) session_->browserProbe.windowsSkippedWithoutSearch += 1;
        recordUnmatched(window.title);
        continue;
      }
      auto hits = findWebAreas({window.element}, generation,
                               std::min(monotonicNow() + std::chrono::milliseconds(60), deadline));
      if (hits.empty() && hidesPages && CallSpeakerApps::isChromiumBrowser(app.bundleIdentifier)) {
        newlyEnabled = enableEnhancedUserInterface(app.process, app.bundleIdentifier) || newlyEnabled;
        hits = findWebAreas({window.element}, generation,
                            std::min(monotonicNow() + std::chrono::milliseconds(80), deadline));
      }
      probed = true;
      bool matched = false;
      for (const auto& hit : hits) {
        std::optional<CallPlatform> hitPlatform;
        if (hit.url) hitPlatform = CallSpeakerParser::platformFromMeetingURL(*hit.url);
        if (!hitPlatform && hit.title)
          hitPlatform = CallSpeakerParser::platformFromWindowTitle(*hit.title, floating);
        if (!hitPlatform) continue;
        addTarget(window, *hitPlatform, hit.title && !hit.title->empty() ? *hit.title : window.title,
                  floating);
        matched = true;
        break;
      }
      if (!matched) recordUnmatched(window.title);
    }

    if (targets.size() == targetsBefore && newlyEnabled && chromiumAXState_.forget(app.process))
      environment_.browserAccessibility.switchOff(app.process);
    if (probed) lastDiscoveryProbeByPID_[app.process] = now;
  }

  std::stable_sort(targets.begin(), targets.end(), [](const ActiveCallTarget& a, const ActiveCallTarget& b) {
    return a.priority > b.priority;
  });
  return targets;
}

std::vector<WebAreaHit> CallSpeakerTracker::findWebAreas(const std::vector<AccessibilityElement>& windows,
                                                         std::uint64_t generation, SteadyTime deadline) {
  const SteadyTime started = monotonicNow();
  struct Item {
    AccessibilityElement element;
    int depth = 0;
  };
  std::vector<Item> queue;
  for (const auto& window : windows) queue.push_back({window, 0});
  std::vector<WebAreaHit> hits;
  std::int64_t visits = 0;
  bool outOfTime = false;
  static const std::set<std::string> skipped = {
      "AXMenuBar",   "AXMenu",        "AXToolbar",  "AXTabGroup",   "AXScrollBar",  "AXSheet",
      "AXOutline",   "AXTable",       "AXList",     "AXButton",     "AXStaticText", "AXImage",
      "AXTextField", "AXPopUpButton", "AXCheckBox", "AXRadioButton"};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    if (visits >= 300 || hits.size() >= 4) break;
    if (!generationIsActive(generation)) break;
    if (monotonicNow() >= deadline) {
      outOfTime = true;
      break;
    }
    const Item item = queue[next];
    visits += 1;
    platform::AccessibilityAttributes attributes;
    const int code = environment_.tree->read(item.element, attributes);
    recordAXError(code);
    if (code != AccessibilityCode::success) continue;
    const bool editable =
        std::find(attributes.states.begin(), attributes.states.end(), "editable") != attributes.states.end();
    const std::string role =
        AXSnapshotNode::roleFromAccessible(Text::lowercased(attributes.roleName), editable).role;
    if (skipped.contains(role) || attributes.roleName == "page tab list" || attributes.roleName == "tree" ||
        attributes.roleName == "scroll bar")
      continue;
    if (role == "AXWebArea") {
      WebAreaHit hit;
      hit.element = item.element;
      hit.url = attributes.url;
      if (const std::string title = Text::trim(attributes.name); !title.empty()) hit.title = title;
      hits.push_back(std::move(hit));
      continue;
    }
    if (item.depth > 15) continue;
    for (const auto& child : attributes.children) {
      if (queue.size() >= 600) break;
      queue.push_back({child, item.depth + 1});
    }
  }

  if (session_) {
    auto& probe = session_->browserProbe;
    probe.webAreaSearches += 1;
    if (outOfTime) probe.webAreaSearchesOutOfTime += 1;
    probe.webAreasFound += static_cast<std::int64_t>(hits.size());
    const double ms = std::chrono::duration<double, std::milli>(monotonicNow() - started).count();
    probe.maxWebAreaSearchMs = std::max(probe.maxWebAreaSearchMs, std::round(ms * 10) / 10);
    probe.maxWebAreaSearchNodes = std::max(probe.maxWebAreaSearchNodes, visits);
    for (const auto& host : webAreaHostClasses(hits)) probe.webAreaHosts[host] += 1;
  }
  return hits;
}

std::vector<WebAreaHit> CallSpeakerTracker::webAreas(const std::vector<WebAreaHit>& hits,
                                                     CallPlatform platform) {
  std::vector<WebAreaHit> matching;
  for (const auto& hit : hits) {
    std::optional<CallPlatform> named;
    if (hit.url) named = CallSpeakerParser::platformFromMeetingURL(*hit.url);
    if (!named && hit.title) named = CallSpeakerParser::platformFromWindowTitle(*hit.title, false);
    if (named ? *named == platform : hits.size() == 1) matching.push_back(hit);
  }
  return matching;
}

std::vector<std::string> CallSpeakerTracker::webAreaHostClasses(const std::vector<WebAreaHit>& hits) {
  std::vector<std::string> classes;
  for (const auto& hit : hits) {
    if (!hit.url || hit.url->empty()) {
      classes.emplace_back("no_url");
      continue;
    }
    std::string host;
    if (const auto scheme = hit.url->find("://"); scheme != std::string::npos) {
      host = hit.url->substr(scheme + 3);
      host = host.substr(0, host.find_first_of("/?#"));
      if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
      host = host.substr(0, host.find(':'));
    }
    host = Text::lowercased(host);
    if (host.empty()) {
      classes.emplace_back("other");
      continue;
    }
    const std::string zoom(MeetingServiceHosts::zoom);
    const std::string webex(MeetingServiceHosts::webex);
    if (host == MeetingServiceHosts::googleMeet || host == MeetingServiceHosts::microsoftTeams ||
        host == MeetingServiceHosts::microsoftTeamsConsumer || host == MeetingServiceHosts::zoomWebApp ||
        host == zoom) {
      classes.push_back(host);
    } else if (host.ends_with("." + zoom)) {
      classes.push_back(zoom);
    } else if (host.ends_with(webex)) {
      classes.push_back(webex);
    } else {
      classes.emplace_back("other");
    }
  }
  return classes;
}

void CallSpeakerTracker::noteEmptyRead(const ProcessIdentity& process, TimePoint now) {
  int& failures = consecutiveFailuresByPID_[process];
  failures += 1;
  if (failures <= 4) return;
  backoffUntilByPID_[process] = now + std::chrono::seconds(10);
  failures = 0;
  if (session_) session_->backoffEvents += 1;
  recordEvent("backoff", "pid=" + std::to_string(process.pid) + " 10s after 5 empty or failed polls");
  log_.debug("Backing off PID " + std::to_string(process.pid) + " for 10s after repeated empty/failed polls");
}

void CallSpeakerTracker::recordAXError(int code) {
  if (code == AccessibilityCode::success || code == AccessibilityCode::noValue ||
      code == AccessibilityCode::attributeUnsupported || !session_)
    return;
  const std::string text = std::to_string(code);
  session_->axErrorsByCode[text] += 1;
  if (session_->loggedAXErrorCodes.insert(text).second) recordEvent("ax_error", "first " + text);
}

platform::MinimizeButtonState CallSpeakerTracker::minimizeButtonState(const AccessibilityWindow& window) {
  return window.minimizeButton;
}

bool CallSpeakerTracker::enableEnhancedUserInterface(const ProcessIdentity& process,
                                                     const std::string& bundleIdentifier) {
  if (!CallSpeakerApps::isSwitchableChromiumBrowser(bundleIdentifier)) return false;
  const bool wasAlreadyEnabled = environment_.browserAccessibility.isOn(process);
  if (!chromiumAXState_.recordEnabled(process, wasAlreadyEnabled)) return false;
  const int code = environment_.browserAccessibility.switchOn(process);
  if (code != 0) chromiumAXState_.forget(process);
  if (session_)
    session_->chromiumEnhancedUIAttempts[bundleIdentifier] =
        code == 0 ? "success" : "error(" + std::to_string(code) + ")";
  recordEvent("browser_accessibility",
              bundleIdentifier + " AXEnhancedUserInterface=true result=" + std::to_string(code));
  return code == 0;
}

void CallSpeakerTracker::restoreIdleBrowserAccessibility(const std::set<ProcessIdentity>& matched,
                                                         TimePoint now) {
  for (const auto& process : chromiumAXState_.pidsToRestore(matched, now, 15.0))
    environment_.browserAccessibility.switchOff(process);
}

}  // namespace murmelvane::app
