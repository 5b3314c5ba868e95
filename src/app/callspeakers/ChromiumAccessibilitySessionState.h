// Which browser processes the call-speaker tracker switched enhanced accessibility on in, which had
// it on already, and when each last showed a call. Processes are named by pid and start time, so a
// pid reused by another program is never switched back on its behalf.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "platform/Dates.h"
#include "platform/accessibility/ProcessIdentity.h"

namespace murmelvane::app {

struct ChromiumAccessibilitySessionState {
  using Process = platform::ProcessIdentity;

  std::set<Process> enabledByUs;
  std::set<Process> preExistingEnabled;
  std::map<Process, platform::TimePoint> lastMatchedAtByPID;

  bool operator==(const ChromiumAccessibilitySessionState&) const = default;

  // True when the caller is to switch the process on now (it is new and was off).
  bool recordEnabled(const Process& process, bool wasAlreadyEnabled);
  // The processes switched on by us that showed no call for `idleSeconds`, ascending; they are
  // forgotten.
  std::vector<Process> pidsToRestore(const std::set<Process>& runningPIDs, platform::TimePoint now,
                                     double idleSeconds);
  // Every process switched on by us, ascending; all are forgotten (those found on stay known).
  std::vector<Process> takeAllEnabledPIDs();
  // Forgets a process switched on by us (a failed switch, or a probe that found no call).
  bool forget(const Process& process);
};

}  // namespace murmelvane::app
