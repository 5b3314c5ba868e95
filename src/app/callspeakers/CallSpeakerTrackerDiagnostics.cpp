// The diagnostics block of the timeline, built from the session at every write.
#include <sys/utsname.h>

#include <cstdio>

#include "app/callspeakers/CallSpeakerTracker.h"
#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "platform/Dates.h"

namespace murmelvane::app {

namespace {

// The running system's version as three numbers ("6.1.0"), from the kernel release.
std::string systemVersion() {
  static const std::string version = [] {
    utsname name{};
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  }();
  return version;
}

// Read once per process and kept.
std::optional<std::string> applicationVersion() {
  static const std::optional<std::string> version = AppDiagnosticsLogger::currentAppVersion();
  return version;
}

}  // namespace

CallSpeakerDiagnostics CallSpeakerTracker::makeDiagnostics(const CallSpeakerSessionState& session,
                                                           platform::TimePoint now) const {
  CallSpeakerDiagnostics diagnostics;
  static_cast<CallSpeakerReadCounts&>(diagnostics) = session;
  diagnostics.enabledInSettings = session.enabledInSettings;
  diagnostics.accessibilityTrusted = session.accessibilityTrusted;
  diagnostics.startedAtISO = platform::Dates::iso8601(session.startedAt);
  diagnostics.stoppedAtISO = platform::Dates::iso8601(now);
  diagnostics.elapsedRecordingSeconds = CallSpeakerDiagnostics::roundedTo(session.elapsed(now), 2);
  diagnostics.avgPollDurationMs =
      session.timedPollCount < 1
          ? 0
          : CallSpeakerDiagnostics::roundedTo(
                session.totalPollDurationMs / static_cast<double>(session.timedPollCount), 1);
  diagnostics.maxPollDurationMs = CallSpeakerDiagnostics::roundedTo(session.maxPollDurationMs, 1);
  diagnostics.meetTogglingTileClasses = session.meetDynamicDetector.topToggleCounts(15);
  const auto& learned = session.meetDynamicDetector.discoveredTalkingClasses;
  diagnostics.meetAutoDiscoveredTalkingClasses = std::vector<std::string>(learned.begin(), learned.end());
  diagnostics.appVersion = applicationVersion();
  diagnostics.macOSVersion = systemVersion();
  diagnostics.browserVersions = session.appVersions;
  diagnostics.browserProbe = session.browserProbe;
  diagnostics.events = session.events;
  diagnostics.droppedEvents = session.droppedEvents;

  diagnostics.settle(session.dominantPlatform());
  return diagnostics;
}

}  // namespace murmelvane::app
