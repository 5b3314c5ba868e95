// Call applications and browsers by executable name.
#include "app/callspeakers/CallSpeakerApps.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "platform/RunningProcesses.h"

namespace murmelvane::app {

namespace {

constexpr std::array<std::pair<std::string_view, CallPlatform>, 6> callApps{{
    {"zoom", CallPlatform::zoom},
    {"teams", CallPlatform::teams},
    {"teams-for-linux", CallPlatform::teams},
    {"webex", CallPlatform::webex},
    {"CiscoCollabHost", CallPlatform::webex},
    {"webexmta", CallPlatform::webex},
}};

constexpr std::array<std::string_view, 13> chromiumBrowsers{
    "chrome",
    "google-chrome",
    "google-chrome-stable",
    "google-chrome-beta",
    "google-chrome-unstable",
    "chromium",
    "chromium-browser",
    "brave",
    "brave-browser",
    "msedge",
    "microsoft-edge",
    "vivaldi-bin",
    "opera",
};

constexpr std::array<std::string_view, 5> otherBrowsers{"firefox", "firefox-esr", "firefox-bin", "zen",
                                                        "zen-bin"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::optional<CallPlatform> CallSpeakerApps::callPlatform(std::string_view bundleIdentifier) {
  for (const auto& [name, platform] : callApps) {
    if (name == bundleIdentifier) return platform;
  }
  return std::nullopt;
}

bool CallSpeakerApps::isChromiumBrowser(std::string_view bundleIdentifier) {
  return contains(chromiumBrowsers, bundleIdentifier);
}

bool CallSpeakerApps::isSwitchableChromiumBrowser(std::string_view bundleIdentifier) {
  return contains(chromiumBrowsers, bundleIdentifier);
}

bool CallSpeakerApps::isOtherBrowser(std::string_view bundleIdentifier) {
  return contains(otherBrowsers, bundleIdentifier);
}

bool CallSpeakerApps::isBrowser(std::string_view bundleIdentifier) {
  return isChromiumBrowser(bundleIdentifier) || isOtherBrowser(bundleIdentifier);
}

bool CallSpeakerApps::hidesPagesUntilEnhanced(std::string_view) {
  return false;
}

std::vector<CandidateApp> CallSpeakerApps::candidates(const platform::DesktopWindowList& windows,
                                                      const std::string& procRoot) {
  std::vector<CandidateApp> result;
  std::set<pid_t> seen;
  const platform::RunningProcesses processes(procRoot);
  for (const auto& window : windows.windows) {
    if (!window.pid || !seen.insert(*window.pid).second) continue;
    const auto process = processes.process(*window.pid);
    if (!process || !process->startTime) continue;
    const std::string& name = process->name;
    if (!callPlatform(name) && !isBrowser(name)) continue;
    CandidateApp app;
    app.process = {*window.pid, *process->startTime};
    app.bundleIdentifier = name;
    app.isActive = windows.activePid == window.pid;
    result.push_back(std::move(app));
  }
  return result;
}

}  // namespace murmelvane::app
