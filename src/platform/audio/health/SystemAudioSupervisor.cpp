// The system-audio supervision rules.
#include "platform/audio/health/SystemAudioSupervisor.h"

#include <cmath>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

namespace {

std::string wholeSeconds(double seconds) {
  return std::to_string(static_cast<long long>(std::trunc(seconds)));
}

}  // namespace

SystemAudioSupervisor::Decision SystemAudioSupervisor::evaluate(TimePoint now,
                                                                std::optional<TimePoint> lastAudioAt) {
  Decision decision;
  if (!phase) return decision;
  std::optional<std::string> problem;
  if (const auto* starting = std::get_if<Starting>(&*phase)) {
    if (secondsBetween(now, starting->since) < startTimeout) {
      healthySince.reset();
      return decision;
    }
    problem = "did not start within " + wholeSeconds(startTimeout) + " s";
  } else if (const auto* running = std::get_if<Running>(&*phase)) {
    const TimePoint reference = lastAudioAt ? std::max(running->since, *lastAudioAt) : running->since;
    const double silence = secondsBetween(now, reference);
    if (silence > stallAfter) {
      problem = "no audio for " + wholeSeconds(silence) + " s";
    } else if (lastAudioAt && *lastAudioAt > running->since && secondsBetween(now, *lastAudioAt) < 2) {
      if (!healthySince) healthySince = now;
      const double healthy = secondsBetween(now, *healthySince);
      if (isStalled && healthy >= recoveredAfter) {
        isStalled = false;
        decision.recovered = true;
      }
      if (healthy >= attemptsResetAfter) restartAttempts = 0;
      return decision;
    } else {
      healthySince.reset();
      return decision;
    }
  } else {
    problem = std::get<Failed>(*phase).reason;
  }

  healthySince.reset();
  if (!isStalled) {
    isStalled = true;
    decision.stallReason = problem;
  }
  if (!lastRestartAt || secondsBetween(now, *lastRestartAt) >= backoff.delay(restartAttempts)) {
    decision.restartReason = problem;
  }
  return decision;
}

void SystemAudioSupervisor::noteRestart(TimePoint date) {
  ++restartAttempts;
  lastRestartAt = date;
  phase = Starting{date};
}

void SystemAudioSupervisor::reset() {
  phase.reset();
  restartAttempts = 0;
  lastRestartAt.reset();
  isStalled = false;
  healthySince.reset();
}

}  // namespace murmelvane::platform
