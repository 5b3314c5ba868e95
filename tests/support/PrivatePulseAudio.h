// A PulseAudio server of a test's own, so a test may change defaults, load and unload devices
// without disturbing other tests: a null sink "speakers" as the default output and a source
// "microphone" carrying a 440 Hz tone as the default input. PULSE_SERVER points at it while the
// object lives.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::testing {

class PrivatePulseAudio {
 public:
  PrivatePulseAudio();
  ~PrivatePulseAudio();
  PrivatePulseAudio(const PrivatePulseAudio&) = delete;
  PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

  // False when pulseaudio is not installed or did not come up (the test then skips).
  bool isRunning() const { return running_; }
  const std::string& address() const { return address_; }
  // The server's process (benchmarks count its CPU time beside the recorder's).
  pid_t pid() const { return pid_; }

  // Runs pactl against this server; returns its output, or throws murmelvane::Error on failure.
  std::string pactl(const std::vector<std::string>& arguments) const;
  // Loads a module; returns its index.
  int loadModule(const std::string& name, const std::string& arguments = "") const;
  void unloadModule(int index) const;
  // Another microphone carrying the same tone, as a headset plugged in: a source `name` that the
  // server lists with `description`. Returns its module, whose unloading pulls it out again.
  int plugInMicrophone(const std::string& name, const std::string& description) const;
  // The module that made the source `name` (also the server's own "microphone"); -1 when none did.
  int moduleOf(const std::string& source) const;
  // Plays a WAV file into a sink and waits until it has been played.
  void play(const std::filesystem::path& wav, const std::string& sink = "speakers") const;

 private:
  platform::TempDir folder_;
  pid_t pid_ = -1;
  bool running_ = false;
  std::string address_;
  std::unique_ptr<ScopedEnvironment> server_;
};

}  // namespace murmelvane::testing
