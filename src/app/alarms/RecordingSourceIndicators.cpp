// The source indicators' rules.
#include "app/alarms/RecordingSourceIndicators.h"

#include <array>
#include <cmath>

#include "platform/audio/health/Seconds.h"

namespace murmelvane::app {

using platform::addingSeconds;
using platform::secondsBetween;
using platform::TimePoint;

namespace {

constexpr std::array<std::string_view, 6> statusNames{"off", "waiting", "live", "late", "lost", "paused"};
constexpr double tolerance = 0.2;
constexpr double lateAfter = 2;
constexpr double lostAfter = 5;

}  // namespace

std::string_view recordingSourceStatusName(RecordingSourceStatus status) {
  return statusNames[static_cast<std::size_t>(status)];
}

std::optional<RecordingSourceStatus> recordingSourceStatusFromName(std::string_view name) {
  for (std::size_t i = 0; i < statusNames.size(); ++i) {
    if (statusNames[i] == name) return static_cast<RecordingSourceStatus>(i);
  }
  return std::nullopt;
}

bool RecordingSourceIndicators::Source::update(std::optional<double> bufferAge, bool isEnabled,
                                               std::optional<TimePoint> expectedSince, bool isPaused,
                                               TimePoint now) {
  const RecordingSourceStatus before = status;
  if (!isEnabled) {
    status = RecordingSourceStatus::off;
    lastBufferAt.reset();
    lastBufferWhenProblemStarted.reset();
    problemSince.reset();
    return status != before;
  }
  if (isPaused) {
    status = RecordingSourceStatus::paused;
    return status != before;
  }
  if (status == RecordingSourceStatus::off) status = RecordingSourceStatus::waiting;

  if (bufferAge && std::isfinite(*bufferAge) && *bufferAge >= 0) {
    const TimePoint bufferTime = addingSeconds(now, -*bufferAge);
    if (!lastBufferAt || secondsBetween(bufferTime, *lastBufferAt) > tolerance) lastBufferAt = bufferTime;
  }

  const TimePoint expected = expectedSince.value_or(now);
  TimePoint reference = expected;
  RecordingSourceStatus candidate = RecordingSourceStatus::waiting;
  if (lastBufferAt && *lastBufferAt >= addingSeconds(expected, -tolerance)) {
    reference = *lastBufferAt;
    candidate = RecordingSourceStatus::live;
  }
  const double silence = secondsBetween(now, reference);
  if (silence >= 0) {
    if (silence > lostAfter) {
      candidate = RecordingSourceStatus::lost;
    } else if (silence > lateAfter) {
      candidate = RecordingSourceStatus::late;
    }
  }

  if (status == RecordingSourceStatus::waiting || status == RecordingSourceStatus::live ||
      status == RecordingSourceStatus::paused) {
    status = candidate;
    if (isProblem(candidate)) {
      lastBufferWhenProblemStarted = lastBufferAt;
      problemSince = now;
    }
  } else if (candidate == RecordingSourceStatus::live) {
    const TimePoint problemStart = lastBufferWhenProblemStarted.value_or(TimePoint::min());
    if (lastBufferAt &&
        (lastBufferWhenProblemStarted ? secondsBetween(*lastBufferAt, problemStart) > tolerance : true)) {
      status = RecordingSourceStatus::live;
      lastBufferWhenProblemStarted.reset();
      problemSince.reset();
    }
  } else if (candidate == RecordingSourceStatus::lost) {
    status = RecordingSourceStatus::lost;
  }
  return status != before;
}

void RecordingSourceIndicators::start(TimePoint at) {
  microphone = Source{RecordingSourceStatus::waiting, {}, {}, {}};
  system = Source{RecordingSourceStatus::waiting, {}, {}, {}};
  expectedSince = at;
  isPaused = false;
}

void RecordingSourceIndicators::pause() {
  if (!expectedSince) return;
  isPaused = true;
  for (Source* source : {&microphone, &system}) {
    if (source->status != RecordingSourceStatus::off) source->status = RecordingSourceStatus::paused;
  }
}

void RecordingSourceIndicators::resume(TimePoint at) {
  if (!expectedSince) return;
  isPaused = false;
  expectedSince = at;
  for (Source* source : {&microphone, &system}) {
    if (source->status != RecordingSourceStatus::off) source->status = RecordingSourceStatus::waiting;
    source->lastBufferWhenProblemStarted.reset();
    source->problemSince.reset();
  }
}

bool RecordingSourceIndicators::update(const RecordingSourceFreshness& freshness, TimePoint now) {
  if (!expectedSince) return false;
  if (isPaused) {
    const bool microphoneChanged = microphone.status != RecordingSourceStatus::paused;
    microphone.status = RecordingSourceStatus::paused;
    const bool systemChanged =
        system.update(freshness.systemAudioBufferAge, freshness.systemAudioEnabled, expectedSince, true, now);
    return microphoneChanged || systemChanged;
  }
  const bool microphoneChanged =
      microphone.update(freshness.microphoneBufferAge, true, expectedSince, false, now);
  const bool systemChanged =
      system.update(freshness.systemAudioBufferAge, freshness.systemAudioEnabled, expectedSince, false, now);
  return microphoneChanged || systemChanged;
}

}  // namespace murmelvane::app
