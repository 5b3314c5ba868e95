// The choice between rebuilding the microphone capture and moving it to the built-in microphone.
#pragma once

#include <string_view>

#include "platform/audio/health/RetryBackoff.h"

namespace murmelvane::platform {

enum class CaptureRepairAction { rebuild, switchToBuiltInMicrophone };

// "rebuild" or "switchToBuiltInMicrophone", as logs name the action.
constexpr std::string_view captureRepairActionName(CaptureRepairAction action) {
  return action == CaptureRepairAction::rebuild ? "rebuild" : "switchToBuiltInMicrophone";
}

struct CaptureRepairPlanner {
  // Delays between repairs: 0.5, 1, 2, 5, 10, 20 s, then 30 s.
  static RetryBackoff backoff() { return RetryBackoff{{0.5, 1, 2, 5, 10, 20}, 30}; }

  // The first repair of a stable microphone rebuilds; every later one, or the first of a churning
  // microphone, moves to the built-in microphone whenever that is possible.
  static CaptureRepairAction action(int previousAttempts, bool fallbackBlocked, bool usingBuiltInMicrophone,
                                    bool builtInMicrophoneAvailable, bool microphoneUnstable) {
    if (fallbackBlocked || usingBuiltInMicrophone || !builtInMicrophoneAvailable)
      return CaptureRepairAction::rebuild;
    if (microphoneUnstable) return CaptureRepairAction::switchToBuiltInMicrophone;
    if (previousAttempts > 0) return CaptureRepairAction::switchToBuiltInMicrophone;
    return CaptureRepairAction::rebuild;
  }
};

}  // namespace murmelvane::platform
