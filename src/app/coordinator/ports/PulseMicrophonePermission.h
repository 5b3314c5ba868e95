// The microphone permission on Linux: no prompt exists, so the microphone counts as granted when
// the sound server answers and offers a microphone, and as denied when it does not.
#pragma once

#include <memory>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::app {

// Threading: status() is one round trip to the sound server and may run on any thread but the GUI
// thread; checkStatus and requestAccess belong to the main thread and answer there, later, from a
// worker's question. Destruction drops the answers still to come.
class PulseMicrophonePermission : public MicrophonePermissionPort {
 public:
  // The server's questions run in `tasks` (required), whose owner stops and joins them.
  PulseMicrophonePermission(std::shared_ptr<platform::CaptureBackend> backend, platform::TaskScope tasks);
  ~PulseMicrophonePermission() override { lifeline_.end(); }

  Status status() const override;
  // The rule itself, for callers that ask from a worker: granted while the server answers and
  // lists a microphone; no backend, no server or no microphone refuses. One round trip.
  static Status statusOf(platform::CaptureBackend* backend);
  void checkStatus(std::function<void(Status)> answer) override;
  // Nobody can be asked: answers with the status.
  void requestAccess(std::function<void(bool granted)> answer) override;

 private:
  std::shared_ptr<platform::CaptureBackend> backend_;
  platform::TaskScope tasks_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
