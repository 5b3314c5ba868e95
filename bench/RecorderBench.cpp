// Records the microphone and the system audio of a private PulseAudio server with the application's
// recorder while a tone plays on the default output, and prints the capture's share of one core, ours
// and the sound server's, and the peak memory against the targets (under 2 % of one core, counting
// the server's share; under 60 MB). Two ways are measured side by side, in alternating runs: the
// recorder as it is (the server delivers 16 kHz mono, the format the files store) and the streams in
// the devices' own format, converted by the recorder, so the server's added conversion can be set
// against ours. Capture runs in real time, so the runs are shorter than a meeting. A recording that
// fails, or writes no audio, fails the benchmark.
// Usage: bench-RecorderBench [--smoke] [seconds per run] [runs of each] (default 30 s, 3 runs; the
// smoke run: one run of a second each way).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessUsage.h"
#include "Smoke.h"
#include "app/audio/AudioRecorder.h"
#include "core/session/SettingsFile.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/audio/WavWriter.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace {

using namespace murmelvane;
using Clock = std::chrono::steady_clock;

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

// Opens every stream in the device's own format, whatever the recorder asks for: the recorder then
// converts to 16 kHz mono itself.
class DeviceFormatBackend final : public platform::CaptureBackend {
 public:
  explicit DeviceFormatBackend(std::shared_ptr<platform::CaptureBackend> inner) : inner_(std::move(inner)) {}
  std::vector<platform::AudioInputDevice> inputDevices() override { return inner_->inputDevices(); }
  std::optional<std::string> defaultInputDeviceUID() override { return inner_->defaultInputDeviceUID(); }
  std::optional<bool> isInputMuted(std::uint32_t deviceID) override { return inner_->isInputMuted(deviceID); }
  std::optional<std::string> systemAudioSourceUID() override { return inner_->systemAudioSourceUID(); }
  bool isAvailable() override { return inner_->isAvailable(); }
  std::unique_ptr<platform::CaptureStream> openStream(const std::string& deviceUID,
                                                      const std::string& streamName,
                                                      platform::CaptureStreamCallbacks callbacks) override {
    return inner_->openStream(deviceUID, streamName, std::move(callbacks));
  }
  std::unique_ptr<platform::CaptureStream> openStreamAt(const std::string& deviceUID,
                                                        const std::string& streamName,
                                                        platform::CaptureStreamCallbacks callbacks,
                                                        std::uint32_t, std::uint8_t) override {
    return inner_->openStream(deviceUID, streamName, std::move(callbacks));
  }
  int addListener(std::function<void(platform::CaptureBackendEvent)> listener) override {
    return inner_->addListener(std::move(listener));
  }
  void removeListener(int token) override { inner_->removeListener(token); }

 private:
  std::shared_ptr<platform::CaptureBackend> inner_;
};

struct Run {
  double ours = 0;    // % of one core
  double server = 0;  // % of one core
  double sync = 0;    // of ours, the syncs that take the files to the disk as they go (% of one core)
  double audioSeconds = 0;
};

// One recording: started, left to settle for a second once both sources deliver, then measured for
// `seconds`. Throws what the recorder's start throws.
Run record(std::shared_ptr<platform::CaptureBackend> backend, pid_t server, double seconds) {
  platform::Preferences preferences(platform::Preferences::appDomain);
  // The recorder's waits on the sound server and its file removals, ended before the next run.
  platform::TaskRoot tasks;
  app::AudioRecorder::Dependencies dependencies;
  dependencies.backend = std::move(backend);
  dependencies.preferences = &preferences;
  dependencies.tasks = tasks;
  auto recorder = app::AudioRecorder::create(std::move(dependencies));
  recorder->writesStereoChannelSidecar = true;
  recorder->startRecording(SettingsFile::dataDirectory());
  // The main thread answers what the recorder posts (meters, heartbeats) as an event loop would.
  const auto pumpUntil = [](Clock::time_point end) {
    while (Clock::now() < end) {
      platform::MainThread::pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  // On a busy machine the sound server can take seconds to deliver the first blocks, and what is
  // measured is a recording that runs: a minute at most, after which the stretch shows the rest.
  for (const auto deadline = Clock::now() + std::chrono::minutes(1); Clock::now() < deadline;) {
    const app::RecordingSourceFreshness fresh = recorder->sourceFreshness();
    if (fresh.microphoneBufferAge && (!fresh.systemAudioEnabled || fresh.systemAudioBufferAge)) break;
    pumpUntil(Clock::now() + std::chrono::milliseconds(100));
  }
  pumpUntil(Clock::now() + std::chrono::seconds(1));
  const double ours0 = cpuSeconds();
  const double server0 = bench::runningUsage(server).cpuSeconds;
  const double sync0 = bench::threadCpuSeconds(::getpid(), platform::WavWriter::syncThreadName);
  const auto from = Clock::now();
  pumpUntil(from + std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
  const double ours1 = cpuSeconds();
  const double server1 = bench::runningUsage(server).cpuSeconds;
  const double sync1 = bench::threadCpuSeconds(::getpid(), platform::WavWriter::syncThreadName);
  const double wall = std::chrono::duration<double>(Clock::now() - from).count();
  recorder->stopRecording();
  Run run;
  run.ours = 100.0 * (ours1 - ours0) / wall;
  run.server = 100.0 * (server1 - server0) / wall;
  run.sync = 100.0 * (sync1 - sync0) / wall;
  run.audioSeconds = recorder->lastCaptureSummary() ? recorder->lastCaptureSummary()->audioSeconds : 0;
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) try {
  const bool smoke = bench::takeSmoke(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : smoke ? 1 : 30;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : smoke ? 1 : 3;
  testing::TemporaryHome home;
  testing::PrivatePulseAudio pulse;
  if (!pulse.isRunning()) {
    std::fprintf(stderr, "pulseaudio is not available\n");
    return 1;
  }
  // The other participants: a tone playing on the default output for the whole run.
  pulse.loadModule("module-sine", "sink=speakers frequency=1000");
  const auto pulseBackend = std::make_shared<platform::PulseCaptureBackend>("Murmelvane benchmark");
  const auto deviceFormat = std::make_shared<DeviceFormatBackend>(pulseBackend);
  for (const auto& device : pulseBackend->inputDevices()) {
    std::printf("input %s\n", device.name.c_str());
  }

  std::vector<double> serverConverts[2], recorderConverts[2], syncs;
  double audio = 0;
  for (int i = 0; i < runs; ++i) {
    const Run asked = record(pulseBackend, pulse.pid(), seconds);
    const Run own = record(deviceFormat, pulse.pid(), seconds);
    if (asked.audioSeconds <= 0 || own.audioSeconds <= 0) {
      std::fprintf(stderr, "a recording wrote no audio (as built: %.1f s, in the devices' format: %.1f s)\n",
                   asked.audioSeconds, own.audioSeconds);
      return 1;
    }
    serverConverts[0].push_back(asked.ours);
    serverConverts[1].push_back(asked.server);
    recorderConverts[0].push_back(own.ours);
    recorderConverts[1].push_back(own.server);
    syncs.push_back(asked.sync);
    syncs.push_back(own.sync);
    audio += asked.audioSeconds + own.audioSeconds;
  }
  std::printf("%d runs of %.0f s each way, alternating; %.1f s of audio written in all\n", runs, seconds,
              audio);
  const auto line = [](const char* label, std::vector<double>* figures) {
    const double ours = median(figures[0]), server = median(figures[1]);
    std::printf("%-52s ours %.2f %%, the sound server's %.2f %%: %.2f %% of one core (target < 2 %%): %s\n",
                label, ours, server, ours + server, ours + server < 2 ? "met" : "MISSED");
  };
  line("capture, the server delivering 16 kHz mono (as built):", serverConverts);
  line("capture, the devices' own format converted by us:", recorderConverts);
  std::printf("%-52s %.2f %% of one core (counted in ours above)\n",
              "of ours, syncing the files to the disk as they go:", median(syncs));
  const double peak = peakMegabytes();
  std::printf("peak resident memory %.1f MB (target < 60 MB): %s\n", peak, peak < 60 ? "met" : "MISSED");
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench-RecorderBench: %s\n", error.what());
  return 1;
}
