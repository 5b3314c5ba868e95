// Stop-and-save of a running recording before the application ends on a termination request.
#include "app/coordinator/RecordingShutdownGuard.h"

#include <string>

#include "app/pipeline/CoordinatorLog.h"

namespace murmelvane::app {

void RecordingShutdownGuard::subscribe(Subscriber subscriber) {
  subscriber_ = std::move(subscriber);
}

void RecordingShutdownGuard::unsubscribe() {
  subscriber_ = {};
}

bool RecordingShutdownGuard::terminationRequested(int signalNumber, std::function<void()> quit) {
  if (saving_) {
    coordinatorLog().info("Termination signal " + std::to_string(signalNumber) +
                          " while the recording is being saved; quitting once it is saved");
    return true;
  }
  const bool recording = subscriber_.isRecording && subscriber_.stopAndSave && subscriber_.isRecording();
  if (!recording) {
    if (quit) quit();
    return false;
  }
  coordinatorLog().info("Termination signal " + std::to_string(signalNumber) +
                        " during a recording; stopping and saving it before quitting");
  saving_ = true;
  subscriber_.stopAndSave([this, quit = std::move(quit)] {
    saving_ = false;
    coordinatorLog().info("The recording was saved; quitting");
    if (quit) quit();
  });
  return true;
}

}  // namespace murmelvane::app
