// The state of the meeting recording as the coordinator publishes it.
#pragma once

#include <string_view>

namespace murmelvane::app {

enum class RecordingState { idle, recording, paused };

// "idle", "recording" or "paused": the names the log lines and the views use.
constexpr std::string_view recordingStateName(RecordingState state) {
  switch (state) {
    case RecordingState::idle:
      return "idle";
    case RecordingState::recording:
      return "recording";
    case RecordingState::paused:
      return "paused";
  }
  return "idle";
}

}  // namespace murmelvane::app
