// The write and delivery stall rules.
#include "platform/audio/health/RecordingWriteHealth.h"

#include <algorithm>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::platform {

namespace {

TimePoint laterOf(TimePoint a, std::optional<TimePoint> b) {
  return b ? std::max(a, *b) : a;
}

}  // namespace

std::optional<double> RecordingWriteHealth::stallSeconds(std::optional<TimePoint> lastDeliveryAt,
                                                         TimePoint activeSince, TimePoint expectedSince,
                                                         TimePoint now) const {
  const TimePoint undeliveredFrom = std::min(activeSince, expectedSince);
  const double undelivered = secondsBetween(now, laterOf(undeliveredFrom, lastDeliveryAt));
  if (undelivered >= alarmAfterUndeliveredGap) return undelivered;
  const double gap = secondsBetween(now, laterOf(activeSince, lastDeliveryAt));
  if (gap >= alarmAfterGap) return gap;
  return std::nullopt;
}

std::optional<RecorderError> RecordingWriteHealth::repairProblem(const Counts& counts, TimePoint activeSince,
                                                                 TimePoint expectedSince,
                                                                 TimePoint now) const {
  const TimePoint undeliveredFrom = std::min(activeSince, expectedSince);
  const double running = secondsBetween(now, activeSince);
  const double undelivered = secondsBetween(now, undeliveredFrom);

  if (counts.totalFramesWritten < 1 || !counts.lastSuccessfulWriteAt) {
    if (running >= startupGrace || undelivered >= maximumUndeliveredGap) {
      if (counts.microphoneBuffersWritten > 0 || counts.microphoneBuffersArrived > 0) {
        return RecorderError::makeNoAudioWritten(undelivered);
      }
      return RecorderError::makeNoInputBuffers(undelivered);
    }
    return std::nullopt;
  }

  const double fileUndelivered = secondsBetween(now, laterOf(undeliveredFrom, counts.lastSuccessfulWriteAt));
  if (fileUndelivered >= maximumUndeliveredGap) return RecorderError::makeAudioWriteStalled(fileUndelivered);
  const double fileGap = secondsBetween(now, laterOf(activeSince, counts.lastSuccessfulWriteAt));
  if (running >= startupGrace && fileGap >= maximumWriteGap)
    return RecorderError::makeAudioWriteStalled(fileGap);

  if (counts.microphoneBuffersWritten == 0) {
    if (running >= startupGrace || undelivered >= maximumUndeliveredGap) {
      return RecorderError::makeMicrophoneStalled(undelivered);
    }
    return std::nullopt;
  }
  if (!counts.lastMicrophoneWrittenAt) return std::nullopt;

  const double micUndelivered = secondsBetween(now, laterOf(undeliveredFrom, counts.lastMicrophoneWrittenAt));
  if (micUndelivered >= maximumUndeliveredGap) return RecorderError::makeMicrophoneStalled(micUndelivered);
  const double micGap = secondsBetween(now, laterOf(activeSince, counts.lastMicrophoneWrittenAt));
  if (running >= startupGrace && micGap >= maximumWriteGap)
    return RecorderError::makeMicrophoneStalled(micGap);
  return std::nullopt;
}

}  // namespace murmelvane::platform
