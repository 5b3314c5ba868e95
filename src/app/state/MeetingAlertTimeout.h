// How long a meeting alert waits for an answer: the preference that sets it and the one value used
// while it is unset, shared by the alert, the settings mirror and the settings' reset.
#pragma once

#include "core/preferences/PreferenceKeys.h"

namespace murmelvane::app {

struct MeetingAlertTimeout {
  MeetingAlertTimeout() = delete;
  static constexpr const char* key = PreferenceKeys::meetingAlertTimeout;
  static constexpr double defaultSeconds = PreferenceDefaults::meetingAlertTimeout;
};

}  // namespace murmelvane::app
