// Records the microphone and the system audio of a private PulseAudio server with the
// application's recorder while a tone plays on the default output, and prints the CPU time per
// minute of audio and the peak memory against the targets (under 2 % of one core, under 60 MB).
// Capture runs in real time, so the run is shorter than a meeting and the figures are per minute.
// Usage: bench-RecorderBench [seconds] (default 60).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/audio/AudioRecorder.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace {

using namespace murmelvane;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory in megabytes (VmHWM).
double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  testing::TemporaryHome home;
  testing::PrivatePulseAudio pulse;
  if (!pulse.isRunning()) {
    std::fprintf(stderr, "pulseaudio is not available\n");
    return 1;
  }
  // The other participants: a tone playing on the default output for the whole run.
  pulse.loadModule("module-sine", "sink=speakers frequency=1000");
  platform::Preferences preferences(platform::Preferences::appDomain);
  app::AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane benchmark");
  dependencies.preferences = &preferences;
  auto recorder = app::AudioRecorder::create(std::move(dependencies));
  recorder->writesStereoChannelSidecar = true;

  const double cpuBefore = cpuSeconds();
  recorder->startRecording();
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  // The main thread answers what the recorder posts (meters, heartbeats) as an event loop would.
  while (std::chrono::steady_clock::now() < end) {
    platform::MainThread::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  recorder->stopRecording();
  const double cpu = cpuSeconds() - cpuBefore;
  const auto summary = *recorder->lastCaptureSummary();
  const double minutes = summary.audioSeconds / 60.0;
  const double cpuPerMinute = minutes > 0 ? cpu / minutes : 0;
  const double percent = summary.recordedSeconds > 0 ? 100.0 * cpu / summary.recordedSeconds : 0;
  const double peak = peakMegabytes();
  std::printf("recorded %.1f s, audio in the file %.1f s (microphone, system audio, sidecar, activity)\n",
              summary.recordedSeconds, summary.audioSeconds);
  std::printf("CPU %.3f s per minute of audio = %.2f %% of one core (target < 2 %%): %s\n", cpuPerMinute,
              percent, percent < 2 ? "met" : "MISSED");
  std::printf("peak resident memory %.1f MB (target < 60 MB): %s\n", peak, peak < 60 ? "met" : "MISSED");
  return 0;
}
