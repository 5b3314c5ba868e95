// The alarms of a running capture as the recorder and the coordinator report them to the alarm
// engine: raised and cleared events, the reading of the recorder's text warnings, and the
// freshness of the two sources.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/alarms/RecordingAlarmCode.h"
#include "platform/Dates.h"

namespace murmelvane::app {

using murmelvane::RecordingAlarmCode;
using murmelvane::RecordingAlarmOrigin;
using murmelvane::RecordingAlarmSeverity;

struct RecordingAlarmEvent {
  enum class Kind { raised, cleared };

  RecordingAlarmCode code = RecordingAlarmCode::audioDropped;
  Kind kind = Kind::raised;
  RecordingAlarmSeverity severity = RecordingAlarmSeverity::warning;  // meaningful when raised
  std::string detail;                                                 // the user-facing text
  platform::TimePoint date;

  static RecordingAlarmEvent raised(RecordingAlarmCode code, RecordingAlarmSeverity severity,
                                    std::string detail, platform::TimePoint date) {
    return {code, Kind::raised, severity, std::move(detail), date};
  }
  static RecordingAlarmEvent cleared(RecordingAlarmCode code, std::string detail, platform::TimePoint date) {
    return {code, Kind::cleared, RecordingAlarmSeverity::warning, std::move(detail), date};
  }

  struct Classification {
    RecordingAlarmCode code;
    RecordingAlarmSeverity severity;  // always a raise
    bool operator==(const Classification&) const = default;
  };
  // The alarm a text warning of the recorder stands for. The recorder's own first words decide
  // before the loose containment tests, so a device change or digital silence is never taken for
  // lost audio; a text nothing recognises is "some audio may be missing".
  static Classification classifyLegacyWarning(std::string_view text);
  // The three conditions a recovery of the recorder ends, cleared in this order.
  static std::array<RecordingAlarmEvent, 3> legacyWarningsCleared(const std::string& detail,
                                                                  platform::TimePoint at);

  bool operator==(const RecordingAlarmEvent&) const = default;
};

// How recently each source delivered audio into the recording (not merely arrived).
struct RecordingSourceFreshness {
  std::optional<double> microphoneBufferAge;   // seconds, never negative; none before the first
  std::optional<double> systemAudioBufferAge;  // seconds, never negative; none before the first
  bool systemAudioEnabled = false;
};

}  // namespace murmelvane::app
