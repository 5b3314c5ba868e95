// Write and delivery stall rules of a running capture: when a stall is reported and when a repair
// of the microphone capture is due.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Dates.h"
#include "platform/audio/RecorderError.h"

namespace murmelvane::platform {

struct RecordingWriteHealth {
  double startupGrace = 8;               // after capture start, slow delivery is not yet repaired
  double maximumWriteGap = 12;           // gap since the last delivery after which a repair is due
  double maximumUndeliveredGap = 20;     // gap since delivery was expected: repair even in the grace
  double alarmAfterGap = 6;              // gap since the last delivery that is reported as a stall
  double alarmAfterUndeliveredGap = 10;  // gap since delivery was expected that is reported

  // The counters the rules look at.
  struct Counts {
    std::int64_t totalFramesWritten = 0;
    std::optional<TimePoint> lastSuccessfulWriteAt;
    std::int64_t microphoneBuffersWritten = 0;
    std::int64_t microphoneBuffersArrived = 0;
    std::optional<TimePoint> lastMicrophoneWrittenAt;
  };

  // Seconds a delivery stream (the file or the microphone) has been stalled, or nullopt when it is
  // healthy. `activeSince` is when the current engine began, `expectedSince` when delivery was
  // expected from; the earlier of the two is when undelivered time starts.
  std::optional<double> stallSeconds(std::optional<TimePoint> lastDeliveryAt, TimePoint activeSince,
                                     TimePoint expectedSince, TimePoint now) const;
  // The first problem that calls for a repair (noInputBuffers, noAudioWritten, audioWriteStalled or
  // microphoneStalled with its seconds), or nullopt.
  std::optional<RecorderError> repairProblem(const Counts& counts, TimePoint activeSince,
                                             TimePoint expectedSince, TimePoint now) const;
};

}  // namespace murmelvane::platform
