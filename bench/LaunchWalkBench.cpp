// What the application's launch costs on a library of 1,000 sessions against one of 10,000 (goal:
// the library is walked once, and what the launch reads does not grow with sessions older than the
// windows its rules look at). Each library holds ten processed sessions a day, so both have the same
// recent week; the older sessions are what the larger one adds. The application starts headless
// on each, and its CPU time is read once it has gone quiet after its launch work, and again after
// the Drive retry 45 s in (with --drive). Printed: each figure, the ratio and the cost of a
// thousand more sessions. It reports and never fails on a figure; an application that does not
// start, or ends before it is stopped, fails it.
// Usage: bench-LaunchWalkBench [--smoke] [--drive] [application]: the application built with this
// tree by default; pass another build's to compare two builds side by side. The smoke run: libraries
// of 10 and 100 sessions.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GeneratedLibrary.h"
#include "LoopbackHosts.h"
#include "ProcessUsage.h"
#include "Smoke.h"
#include "platform/Dates.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using namespace std::chrono_literals;
using platform::Json;

struct Launch {
  double launchCPU = -1;     // once quiet after the launch work
  double withDriveCPU = -1;  // after the Drive retry
  bool ran = false;          // started, and still running when stopped
};

double cpuOf(pid_t pid) {
  return bench::runningUsage(pid).cpuSeconds;
}

Launch launch(const std::string& application, int sessions, bool drive) {
  testing::TemporaryHome home;
  const fs::path data = home.path() / "Recordings";
  home.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", data.string()}}.dump());
  bench::makeProcessedLibrary(data, sessions);
  bench::LoopbackHosts hosts;
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");

  const auto started = std::chrono::steady_clock::now();
  const fs::path log = home.path() / "app.log";
  const pid_t pid = bench::spawnQuietly({application}, log);
  Launch result;
  if (pid < 0) {
    std::fprintf(stderr, "%s did not start\n", application.c_str());
    return result;
  }

  // Quiet: less than 20 ms of CPU over two seconds, after at least three.
  double last = 0;
  int calm = 0;
  while (std::chrono::steady_clock::now() - started < 180s) {
    std::this_thread::sleep_for(500ms);
    const double now = cpuOf(pid);
    calm = now - last < 0.005 ? calm + 1 : 0;
    last = now;
    if (calm >= 4 && std::chrono::steady_clock::now() - started > 3s) break;
  }
  result.launchCPU = last;
  if (drive) {
    std::this_thread::sleep_until(started + 55s);
    result.withDriveCPU = cpuOf(pid);
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) {
    std::fprintf(stderr, "%s ended by itself on %d sessions (status %d):\n%s\n", application.c_str(),
                 sessions, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                 testing::readFile(log).c_str());
    return result;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  result.ran = true;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::takeSmoke(argc, argv);
  bool drive = false;
  std::string application;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--drive") == 0) {
      drive = true;
    } else {
      application = argv[i];
    }
  }
#ifdef MURMELVANE_APP_PATH
  if (application.empty()) application = MURMELVANE_APP_PATH;
#endif
  if (application.empty()) {
    std::fprintf(stderr, "usage: bench-LaunchWalkBench [--drive] application\n");
    return 2;
  }
  std::printf("Launch CPU of %s (processed sessions, %d a day)\n", application.c_str(),
              bench::generatedSessionsADay);
  const int smallSize = smoke ? 10 : 1000;
  const int largeSize = smoke ? 100 : 10000;
  const Launch small = launch(application, smallSize, drive);
  const Launch large = launch(application, largeSize, drive);
  if (!small.ran || !large.ran) return 1;
  std::printf("  %d sessions: %.2f s\n", smallSize, small.launchCPU);
  std::printf("  %d sessions: %.2f s\n", largeSize, large.launchCPU);
  if (small.launchCPU > 0)
    std::printf("  ratio %d / %d: %.2f (goal: flat)\n", largeSize, smallSize,
                large.launchCPU / small.launchCPU);
  std::printf("  per 1,000 more sessions: %.3f s\n",
              (large.launchCPU - small.launchCPU) * 1000 / (largeSize - smallSize));
  if (drive) {
    std::printf("  with the Drive retry 45 s in: %.2f s and %.2f s (the retry: %.3f s and %.3f s)\n",
                small.withDriveCPU, large.withDriveCPU, small.withDriveCPU - small.launchCPU,
                large.withDriveCPU - large.launchCPU);
  }
  return 0;
}
