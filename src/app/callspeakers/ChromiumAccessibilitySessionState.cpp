// Bookkeeping of the browsers whose accessibility the tracker changed.
#include "app/callspeakers/ChromiumAccessibilitySessionState.h"

#include <chrono>

namespace murmelvane::app {

bool ChromiumAccessibilitySessionState::recordEnabled(const Process& process, bool wasAlreadyEnabled) {
  if (enabledByUs.contains(process) || preExistingEnabled.contains(process)) return false;
  if (wasAlreadyEnabled) {
    preExistingEnabled.insert(process);
    return false;
  }
  enabledByUs.insert(process);
  return true;
}

std::vector<ChromiumAccessibilitySessionState::Process> ChromiumAccessibilitySessionState::pidsToRestore(
    const std::set<Process>& runningPIDs, platform::TimePoint now, double idleSeconds) {
  std::vector<Process> chosen;
  for (const Process& process : enabledByUs) {
    if (runningPIDs.contains(process)) continue;
    const auto last = lastMatchedAtByPID.find(process);
    // Without a match on record the process counts as idle since the distant past.
    if (last != lastMatchedAtByPID.end() &&
        std::chrono::duration<double>(now - last->second).count() < idleSeconds)
      continue;
    chosen.push_back(process);
  }
  for (const Process& process : chosen) {
    enabledByUs.erase(process);
    lastMatchedAtByPID.erase(process);
  }
  return chosen;  // a std::set iterates in ascending order
}

std::vector<ChromiumAccessibilitySessionState::Process>
ChromiumAccessibilitySessionState::takeAllEnabledPIDs() {
  std::vector<Process> all(enabledByUs.begin(), enabledByUs.end());
  enabledByUs.clear();
  lastMatchedAtByPID.clear();
  return all;
}

bool ChromiumAccessibilitySessionState::forget(const Process& process) {
  if (enabledByUs.erase(process) == 0) return false;
  lastMatchedAtByPID.erase(process);
  return true;
}

}  // namespace murmelvane::app
