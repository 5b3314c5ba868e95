// The microphone permission on Linux: no prompt exists, so the microphone counts as granted when
// the sound server answers and offers a microphone, and as denied when it does not.
#pragma once

#include <memory>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::app {

// Threading: main thread; each question is one round trip to the sound server.
class PulseMicrophonePermission : public MicrophonePermissionPort {
 public:
  explicit PulseMicrophonePermission(std::shared_ptr<platform::CaptureBackend> backend)
      : backend_(std::move(backend)) {}

  Status status() const override;
  // The rule itself, for callers that ask from a worker: granted while the server answers and
  // lists a microphone; no backend, no server or no microphone refuses. A round trip: never on
  // the main thread of a running application.
  static Status statusOf(platform::CaptureBackend* backend);
  // Nobody can be asked: answers at once with the status.
  void requestAccess(std::function<void(bool granted)> answer) override;

 private:
  std::shared_ptr<platform::CaptureBackend> backend_;
};

}  // namespace murmelvane::app
