// What happens to a running recording when the application is told to end from outside (SIGTERM,
// SIGINT or SIGHUP, as at the end of the desktop session or a system shutdown): the recording is
// stopped and saved first, and only then does the application quit. A recording is never lost to
// a termination request; a second request while the save runs does not cut it short.
//
// Threading: main thread. The engine owns the one guard; the coordinator subscribes and the
// application's signal bridge feeds the requests in.
#pragma once

#include <functional>

namespace murmelvane::app {

class RecordingShutdownGuard {
 public:
  struct Subscriber {
    std::function<bool()> isRecording;  // a recording (running or paused) exists
    // Stops the recording and saves it; calls `saved` on the main thread once the file is final.
    std::function<void(std::function<void()> saved)> stopAndSave;
  };

  void subscribe(Subscriber subscriber);
  void unsubscribe();

  // A termination request: `quit` runs at once when nothing records, else once the recording is
  // saved. Returns whether a save was started (or is already under way).
  bool terminationRequested(int signalNumber, std::function<void()> quit);

  bool isSaving() const { return saving_; }

 private:
  Subscriber subscriber_;
  bool saving_ = false;
};

}  // namespace murmelvane::app
