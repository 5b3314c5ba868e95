// The coordinator's launch work, one step after another on the main thread, each awaited before
// the next: one walk of the library that the steps after it read instead of walking it again,
// interrupted discards, the repair of captures cut by a crash (with the automatic
// resume), the removal of what cut runs left behind (temporary files, a WAV beside its checked
// M4A, folders of starts that never got audio), the wait for the saved Gemini key's check, the
// recovery sweep, and the removal of leftover stereo sidecars. The sweep waits for the key check because it
// skips Audio Recap sessions while the key is not known to be good: a check still in flight must not count as
// a bad key.
#pragma once

#include <functional>
#include <vector>

namespace murmelvane::app {

struct LaunchRecovery {
  // A step gets the continuation it calls (on the main thread) when it is done; an empty step is
  // skipped.
  using Step = std::function<void(std::function<void()> next)>;
  struct Steps {
    Step walkLibrary;
    Step finishInterruptedDiscards;
    Step repairInterruptedCaptures;
    Step removeLeftovers;
    Step waitForGeminiKeyCheck;
    Step recoverInterruptedSessions;
    Step removeLeftoverSidecars;
  };
  static void run(const Steps& steps, std::function<void()> done = {});
  // The steps in order, each after the previous one has called its continuation.
  static void runInOrder(std::vector<Step> steps, std::function<void()> done);
};

}  // namespace murmelvane::app
