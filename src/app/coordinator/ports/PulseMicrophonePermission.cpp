// The microphone permission on Linux, answered by the sound server.
#include "app/coordinator/ports/PulseMicrophonePermission.h"

#include <exception>
#include <stdexcept>

namespace murmelvane::app {

PulseMicrophonePermission::PulseMicrophonePermission(std::shared_ptr<platform::CaptureBackend> backend,
                                                     platform::TaskScope tasks)
    : backend_(std::move(backend)), tasks_(std::move(tasks)) {
  if (!tasks_) throw std::invalid_argument("PulseMicrophonePermission needs a task scope");
}

MicrophonePermissionPort::Status PulseMicrophonePermission::statusOf(platform::CaptureBackend* backend) {
  try {
    if (backend && backend->isAvailable() && !backend->inputDevices().empty()) return Status::authorized;
  } catch (const std::exception&) {
    // A server that fails the question refuses us the microphone.
  }
  return Status::denied;
}

MicrophonePermissionPort::Status PulseMicrophonePermission::status() const {
  return statusOf(backend_.get());
}

void PulseMicrophonePermission::checkStatus(std::function<void(Status)> answer) {
  // The worker holds the backend, not the port: the port may be gone before the server answers.
  tasks_.run([backend = backend_, alive = lifeline_.ref(), answer = std::move(answer)](std::stop_token) {
    const Status status = statusOf(backend.get());
    alive.post([answer, status] {
      if (answer) answer(status);
    });
  });
}

void PulseMicrophonePermission::requestAccess(std::function<void(bool granted)> answer) {
  checkStatus([answer = std::move(answer)](Status status) {
    if (answer) answer(status == Status::authorized);
  });
}

}  // namespace murmelvane::app
