// Runs the built tool's record and live commands on a private PulseAudio server and prints what they
// cost: the capture's share of one core (ours and the sound server's, apart from the start and the M4A
// conversion after the stop) and peak memory of `record` against the targets (under 2 % of one core,
// under 60 MB), and for `live` with the tiny fixture model how long after spoken
// words end their text appears, with its CPU and memory; and what `record`'s meeting check costs
// against the number of processes on the machine. It reports and never fails on a figure; a
// command that does not start or fails fails it.
// Capture runs in real time, so the runs are shorter than a meeting and the figures are per minute.
// Usage: bench-RecordBench [--smoke] [seconds] [ggml model file] [tool] (default 60 s and the tiny
// fixture model, whose random weights rarely give text: pass a real model, such as ggml-base.bin, to
// measure the delay; pass another build's tool to compare two builds side by side). The smoke run
// records for 2 s, speaks to `live` once and checks for meetings beside 50 more processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHosts.h"
#include "ProcessUsage.h"
#include "Smoke.h"
#include "cli/Detection.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/RunningProcesses.h"
#include "platform/audio/WavWriter.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using Clock = std::chrono::steady_clock;
using bench::runningUsage;
using bench::threadCpuSeconds;
using bench::Usage;

// The tool to run: this tree's, or another build's given on the command line.
std::string toolPath = MURMELVANE_CLI_PATH;

struct Child {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
};

Child spawnTool(const fs::path& folder, const std::string& name, std::vector<std::string> arguments) {
  Child child;
  child.out = folder / (name + ".out");
  child.err = folder / (name + ".err");
  arguments.insert(arguments.begin(), toolPath);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

Usage waitFor(const Child& child) {
  Usage usage;
  rusage resources{};
  int status = 0;
  if (::wait4(child.pid, &status, 0, &resources) == child.pid) {
    usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usage.cpuSeconds = static_cast<double>(resources.ru_utime.tv_sec + resources.ru_stime.tv_sec) +
                       static_cast<double>(resources.ru_utime.tv_usec + resources.ru_stime.tv_usec) / 1e6;
    usage.peakMegabytes = static_cast<double>(resources.ru_maxrss) / 1024.0;
  }
  return usage;
}

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The JSON events written so far, one a line.
std::vector<platform::Json> events(const fs::path& err) {
  std::vector<platform::Json> all;
  std::istringstream lines(read(err));
  std::string line;
  while (std::getline(lines, line)) {
    const auto event = platform::JsonFile::parse(line);
    if (event.is_object()) all.push_back(event);
  }
  return all;
}

double seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double recordedSeconds(const fs::path& out) {
  const auto answer = platform::JsonFile::parse(read(out));
  return answer.is_object() ? answer.value("durationSeconds", 0.0) : 0.0;
}

// One recording stopped with SIGINT after `duration` seconds, with the CPU time of its parts: the
// start (until the first status event), the capture itself (ours and the sound server's, over the
// same stretch), and what follows the stop (the M4A conversion and the final files).
struct RecordRun {
  double recorded = 0;
  double captureSeconds = 0;  // wall time of the measured stretch
  double startCpu = 0;
  double captureCpu = 0;
  double serverCpu = 0;
  double finishCpu = 0;
  double syncCpu = 0;  // of captureCpu, the syncs that take the recording to the disk as it goes
  double peakMegabytes = 0;
};

std::optional<RecordRun> recordFor(const fs::path& folder, pid_t server, double duration) {
  const auto child = spawnTool(folder, "record", {"record", "--json"});
  RecordRun run;
  std::optional<Clock::time_point> started;
  for (const auto deadline = Clock::now() + testing::patience(std::chrono::seconds(12));
       !started && Clock::now() < deadline;) {
    if (!events(child.err).empty()) started = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!started) {
    ::kill(child.pid, SIGKILL);
    waitFor(child);
    std::printf("record: did not start\n%s\n", read(child.err).c_str());
    return std::nullopt;
  }
  const double ours0 = runningUsage(child.pid).cpuSeconds;
  const double server0 = runningUsage(server).cpuSeconds;
  const double sync0 = threadCpuSeconds(child.pid, platform::WavWriter::syncThreadName);
  const auto from = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(duration));
  const double ours1 = runningUsage(child.pid).cpuSeconds;
  const double server1 = runningUsage(server).cpuSeconds;
  run.syncCpu = threadCpuSeconds(child.pid, platform::WavWriter::syncThreadName) - sync0;
  run.captureSeconds = seconds(Clock::now() - from);
  ::kill(child.pid, SIGINT);
  const Usage total = waitFor(child);
  run.recorded = recordedSeconds(child.out);
  if (total.status != 0 || run.recorded <= 0) {
    std::printf("record: failed (status %d)\n%s\n", total.status, read(child.err).c_str());
    return std::nullopt;
  }
  run.startCpu = ours0;
  run.captureCpu = ours1 - ours0;
  run.serverCpu = server1 - server0;
  run.finishCpu = total.cpuSeconds - ours1;
  run.peakMegabytes = total.peakMegabytes;
  return run;
}

// The capture's share of one core, ours and the sound server's, apart from the start and from the
// conversion to M4A after the stop (which the recording's length, not the capture, decides). False
// (said) when the recording failed.
bool benchRecord(const fs::path& folder, pid_t server, double duration) {
  std::printf("record: %.0f s with a tone on the output...\n", duration);
  const auto run = recordFor(folder, server, duration);
  if (!run || run->captureSeconds <= 0) return false;
  const double ours = 100.0 * run->captureCpu / run->captureSeconds;
  const double theirs = 100.0 * run->serverCpu / run->captureSeconds;
  std::printf("record: %.1f s recorded (microphone, system audio, channel activity, M4A at the end)\n",
              run->recorded);
  std::printf(
      "record: capture %.2f %% of one core (ours %.2f %%, the sound server's %.2f %%; target < 2 %%): %s\n",
      ours + theirs, ours, theirs, ours + theirs < 2 ? "met" : "MISSED");
  std::printf("record: of ours, syncing the recording to the disk every %lld ms %.2f %% of one core\n",
              static_cast<long long>(platform::WavWriter::syncInterval.count()),
              100.0 * run->syncCpu / run->captureSeconds);
  std::printf(
      "record: start %.2f s of CPU; after the stop (M4A conversion, final files) %.2f s, %.2f s per "
      "minute of audio\n",
      run->startCpu, run->finishCpu, run->finishCpu / (run->recorded / 60.0));
  std::printf("record: peak resident memory %.1f MB (target < 60 MB): %s\n", run->peakMegabytes,
              run->peakMegabytes < 60 ? "met" : "MISSED");
  return true;
}

// Words spoken into the recording until `duration` seconds of it are left, once at least, each
// waited for for up to `wait`. False (said) when `live` did not start or ended by itself.
bool benchLive(const fs::path& folder, const testing::PrivatePulseAudio& pulse, double duration,
               std::chrono::seconds wait) {
  const fs::path words = folder / "speech.wav";
  {
    platform::ProcessOptions speak;
    speak.executable = "sh";
    speak.arguments = {"-c", "espeak-ng -w '" + (folder / "raw.wav").string() +
                                 "' 'Good morning everyone, let us review the budget.' && sox '" +
                                 (folder / "raw.wav").string() + "' -r 16000 -c 1 -b 16 '" + words.string() +
                                 "'"};
    if (!platform::Process::run(speak).succeeded()) {
      std::printf("live: espeak-ng or sox is missing\n");
      return false;
    }
  }
  const auto child = spawnTool(folder, "live",
                               {"live", "--json", "--model", "tiny", "--language", "en", "--interval", "1",
                                "--no-local-remote-diarization"});
  // The start event; the recording's clock runs from about then.
  std::optional<Clock::time_point> started;
  for (const auto deadline = Clock::now() + testing::patience(std::chrono::seconds(30));
       !started && Clock::now() < deadline;) {
    if (!events(child.err).empty()) started = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<double> delays;
  int unanswered = 0;
  while (started &&
         ((delays.empty() && unanswered == 0) || seconds(Clock::now() - *started) + 12 < duration)) {
    const std::size_t before = events(child.err).size();
    pulse.play(words);  // returns once the words were played
    const auto spoken = Clock::now();
    std::optional<double> delay;
    while (!delay && Clock::now() - spoken < wait) {
      const auto all = events(child.err);
      for (std::size_t i = before; i < all.size() && !delay; ++i) {
        if (all[i].value("event", "") == "transcript") delay = seconds(Clock::now() - spoken);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (delay) {
      delays.push_back(*delay);
    } else {
      ++unanswered;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  // The recording's share, read before it ends: the final pass over the whole recording that
  // follows is a transcription like any other, not part of following the meeting.
  const double recorded = started ? seconds(Clock::now() - *started) : 0;
  const auto usage = runningUsage(child.pid);
  int status = 0;
  const bool ended = ::waitpid(child.pid, &status, WNOHANG) == child.pid;
  if (!ended) {
    ::kill(child.pid, SIGKILL);
    waitFor(child);
  }
  if (!started || recorded <= 0 || ended) {
    std::printf("live: %s\n%s\n", ended ? "ended by itself" : "did not start", read(child.err).c_str());
    return false;
  }
  double total = 0;
  double worst = 0;
  for (const double delay : delays) {
    total += delay;
    worst = std::max(worst, delay);
  }
  if (delays.empty()) {
    std::printf("live: no text followed %d utterances within %lld s (the fixture model may find none)\n",
                unanswered, static_cast<long long>(wait.count()));
  } else {
    std::printf(
        "live: text %.2f s after the words ended on average, %.2f s at worst (%zu utterances, %d "
        "without text within %lld s), pass interval 1 s\n",
        total / static_cast<double>(delays.size()), worst, delays.size(), unanswered,
        static_cast<long long>(wait.count()));
  }
  std::printf(
      "live: CPU %.1f %% of one core while recording and transcribing, peak "
      "resident memory %.1f MB\n",
      100.0 * usage.cpuSeconds / recorded, usage.peakMegabytes);
  return true;
}

double processCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Idle processes, as a busy desktop has them, ended when this goes.
struct IdleProcesses {
  fs::path errors;
  std::vector<pid_t> pids;
  bool growTo(std::size_t count) {
    while (pids.size() < count) {
      const pid_t pid = bench::spawnQuietly({"/bin/sleep", "900"}, errors);
      if (pid < 0) return false;
      pids.push_back(pid);
    }
    return true;
  }
  ~IdleProcesses() {
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  }
};

// The meeting check of `record`'s status events (one every 10 s: is a camera in use, which meeting
// applications run) against the number of processes on the machine, with idle processes added in
// steps: the CPU time of one check as `record` makes it, of the first two checks after the new
// processes started, and of a scan that reads every process, as each check did before. False (said) when the
// processes could not be started.
bool benchMeetingCheck(const fs::path& folder, bool smoke) {
  constexpr double interval = 10;
  const std::vector<std::size_t> added =
      smoke ? std::vector<std::size_t>{0, 50} : std::vector<std::size_t>{0, 500, 1000, 2000};
  const int checks = smoke ? 3 : 20;
  IdleProcesses idle{folder / "idle.err", {}};
  const cli::Detection detection;
  struct Step {
    std::size_t processes;
    double check, full;
  };
  std::vector<Step> steps;
  for (const std::size_t count : added) {
    if (!idle.growTo(count)) {
      std::printf("meeting check: could not start %zu idle processes\n", count);
      return false;
    }
    const std::size_t processes = platform::RunningProcesses().list().size();
    // A new process is looked at in the first two checks that list it.
    double from = processCpuSeconds();
    detection.checkMeetingApps(detection.checkCamera());
    detection.checkMeetingApps(detection.checkCamera());
    const double first = processCpuSeconds() - from;
    from = processCpuSeconds();
    for (int i = 0; i < checks; ++i) detection.checkMeetingApps(detection.checkCamera());
    const double check = (processCpuSeconds() - from) / checks;
    from = processCpuSeconds();
    for (int i = 0; i < checks; ++i) platform::RunningProcesses().meetingApps(false);
    const double full = (processCpuSeconds() - from) / checks;
    steps.push_back({processes, check, full});
    std::printf(
        "meeting check: %zu processes: %.3f ms a check, %.4f %% of one core at one every %.0f s (the "
        "first two after %zu started: %.3f ms); reading every process: %.3f ms, %.4f %%\n",
        processes, check * 1e3, 100 * check / interval, interval, count, first * 1e3, full * 1e3,
        100 * full / interval);
  }
  const Step& low = steps.front();
  const Step& high = steps.back();
  if (high.processes > low.processes) {
    const double per100 = 100.0 / static_cast<double>(high.processes - low.processes) / interval * 100;
    std::printf(
        "meeting check: grows by %.5f %% of one core per 100 processes (reading every process: "
        "%.5f %%)\n",
        (high.check - low.check) * per100, (high.full - low.full) * per100);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) try {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool smoke = bench::takeSmoke(argc, argv);
  const double duration = argc > 1 ? std::max(20.0, std::atof(argv[1])) : smoke ? 2 : 60;
  if (argc > 3) toolPath = argv[3];
  testing::TemporaryHome home;
  bench::LoopbackHosts hosts;
  const fs::path data = home.path() / "data";
  fs::create_directories(data);
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::JsonFile::pretty(platform::Json{{"dataDirectory", data.string()}}));
  const fs::path model =
      platform::WhisperModelStore::modelFolder(data / "whisper-models", "openai_whisper-tiny");
  fs::create_directories(model);
  // The given model stands in under the tiny model's name, which is what `live --model tiny` loads.
  fs::copy_file(argc > 2 ? fs::path(argv[2]) : testing::tinyWhisperModelPath(), model / "ggml-tiny.bin");
  const platform::Json catalogue = {
      {"files",
       {{"ggml-tiny.bin", {{"sha1", *platform::WhisperModelStore::sha1OfFile(model / "ggml-tiny.bin")}}}}}};
  testing::ScopedEnvironment catalogueVariable(platform::WhisperModelCatalogue::overrideVariable,
                                               home.writeFile("catalogue.json", catalogue.dump()).string());
  testing::PrivatePulseAudio pulse;
  if (!pulse.isRunning()) {
    std::fprintf(stderr, "pulseaudio is not available\n");
    return 1;
  }
  // The other participants: a tone on the default output while `record` runs.
  const int sine = pulse.loadModule("module-sine", "sink=speakers frequency=1000");
  const bool recorded = benchRecord(home.path(), pulse.pid(), duration);
  pulse.unloadModule(sine);
  const bool followed = benchLive(home.path(), pulse, duration, std::chrono::seconds(smoke ? 3 : 8));
  const bool checked = benchMeetingCheck(home.path(), smoke);
  return recorded && followed && checked ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench-RecordBench: %s\n", error.what());
  return 1;
}
