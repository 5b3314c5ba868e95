// The start, stall and restart rules of the system-audio stream: its phase, a back-off between
// restarts, stall episodes and recovery. Given the current date by every call; never reads a clock.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/Dates.h"
#include "platform/audio/health/RetryBackoff.h"

namespace murmelvane::platform {

struct SystemAudioSupervisor {
  struct Starting {
    TimePoint since;
    bool operator==(const Starting&) const = default;
  };
  struct Running {
    TimePoint since;
    bool operator==(const Running&) const = default;
  };
  struct Failed {
    TimePoint at;
    std::string reason;
    bool operator==(const Failed&) const = default;
  };
  using Phase = std::variant<Starting, Running, Failed>;

  struct Decision {
    std::optional<std::string> stallReason;    // only on the evaluation that first finds a problem
    std::optional<std::string> restartReason;  // a restart is due now
    bool recovered = false;                    // a reported stall ended on this evaluation
    bool operator==(const Decision&) const = default;
  };

  double stallAfter = 5;           // silence of a running stream that counts as a stall
  double startTimeout = 10;        // how long a start may take
  double recoveredAfter = 2;       // fresh audio needed before a stall counts as over
  double attemptsResetAfter = 30;  // fresh audio needed before the restart counter returns to 0
  RetryBackoff backoff{{2, 5, 10}, 30};

  std::optional<Phase> phase;
  int restartAttempts = 0;
  std::optional<TimePoint> lastRestartAt;
  bool isStalled = false;
  std::optional<TimePoint> healthySince;

  // `lastAudioAt`: when system audio last reached the recording.
  Decision evaluate(TimePoint now, std::optional<TimePoint> lastAudioAt);
  // A restart was made: one more attempt, and the phase becomes starting since `date`.
  void noteRestart(TimePoint date);
  // Back to the initial state (no phase, no attempts, no dates, not stalled); the policy stays.
  void reset();

  bool isStarting() const { return phase && std::holds_alternative<Starting>(*phase); }
  bool isRunning() const { return phase && std::holds_alternative<Running>(*phase); }
};

}  // namespace murmelvane::platform
