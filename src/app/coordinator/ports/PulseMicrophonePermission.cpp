// The microphone permission on Linux, answered by the sound server.
#include "app/coordinator/ports/PulseMicrophonePermission.h"

#include <exception>

namespace murmelvane::app {

MicrophonePermissionPort::Status PulseMicrophonePermission::status() const { return statusOf(backend_.get()); }

MicrophonePermissionPort::Status PulseMicrophonePermission::statusOf(platform::CaptureBackend* backend) {
  try {
    if (backend && backend->isAvailable() && !backend->inputDevices().empty()) return Status::authorized;
  } catch (const std::exception&) {
    // A server that fails the question refuses us the microphone.
  }
  return Status::denied;
}

void PulseMicrophonePermission::requestAccess(std::function<void(bool granted)> answer) {
  const bool granted = status() == Status::authorized;
  if (answer) answer(granted);
}

}  // namespace murmelvane::app
