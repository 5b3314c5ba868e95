// What a settings.json listing 200,000 recording folders (generated, damaged or hand-made) costs
// beside one listing three: the application's launch (its CPU time once quiet after the launch
// work, and its peak memory; goal: within twice the ordinary launch) and the tool's `config` (peak
// memory and CPU time; goal: within twice), the same `config` with a secret-named variable set,
// whose output the tool's filter then reads for the secret (goal: the peak it has without one,
// within a tenth), and whether either rewrote the file although nothing changed (goal: never). The file is
// written compact, as another program would write it, a few seconds before the programs start, as a file that
// was written a while ago. It reports and never fails on a figure; a program that does not start or fails, or
// an application that ends before it is stopped, fails it. Usage: bench-ManyFoldersBench [--smoke] [folders]
// [application] [tool]: 200,000 folders and this build's programs by default (the smoke run: 100 folders);
// run it inside scripts/with-test-session.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHosts.h"
#include "ProcessUsage.h"
#include "Smoke.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using namespace std::chrono_literals;
using platform::Json;

// settings.json with `folders` folders, compact.
std::string settingsWith(const fs::path& data, int folders) {
  Json list = Json::array();
  for (int i = 0; i < folders; ++i)
    list.push_back({{"slug", "client-" + std::to_string(i)}, {"name", "Client " + std::to_string(i)}});
  return Json{
      {"dataDirectory", data.string()}, {"categories", std::move(list)}, {"activeCategory", "client-0"}}
      .dump();
}

struct Figures {
  double launchCPU = -1;
  double launchPeakMB = -1;
  bool launchRewrote = false;
  double configCPU = -1;
  double configPeakMB = -1;
  double configWithSecretPeakMB = -1;
  bool configRewrote = false;
  bool ran = false;  // both programs ran as they should
};

struct ConfigRun {
  double peakMB = -1;
  double cpu = -1;
  bool ran = false;
};

ConfigRun runConfig(const fs::path& home, const std::string& tool, int folders) {
  ConfigRun run;
  const fs::path timing = home / "config-time.txt";
  const fs::path configLog = home / "config.log";
  const pid_t config = bench::spawnQuietly(
      {"/usr/bin/time", "-f", "%M %U %S", "-o", timing.string(), tool, "config"}, configLog);
  if (config < 0) {
    std::fprintf(stderr, "/usr/bin/time (the package time) did not start\n");
    return run;
  }
  int configStatus = 0;
  ::waitpid(config, &configStatus, 0);
  std::istringstream fields(testing::readFile(timing));
  double kilobytes = -1, user = 0, system = 0;
  // /usr/bin/time passes the tool's exit status on and writes a first line of its own when it is not 0.
  if (!WIFEXITED(configStatus) || WEXITSTATUS(configStatus) != 0 ||
      !(fields >> kilobytes >> user >> system)) {
    std::fprintf(stderr, "%s config failed with %d folders:\n%s%s\n", tool.c_str(), folders,
                 testing::readFile(timing).c_str(), testing::readFile(configLog).c_str());
    return run;
  }
  run.peakMB = kilobytes / 1024;
  run.cpu = user + system;
  run.ran = true;
  return run;
}

Figures measure(const std::string& application, const std::string& tool, int folders) {
  Figures figures;
  testing::TemporaryHome home;
  const fs::path data = home.path() / "Recordings";
  fs::create_directories(data);
  const fs::path settings =
      home.writeFile(".config/murmelvane-app/settings.json", settingsWith(data, folders));
  const std::string before = testing::readFile(settings);
  // Settings written moments ago are read afresh each time (their change time may not yet tell a
  // later change apart); a user's file is older than that.
  std::this_thread::sleep_for(3s);
  bench::LoopbackHosts hosts;
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");

  // The application, until it is quiet: less than 5 ms of CPU in each of four half seconds.
  const auto started = std::chrono::steady_clock::now();
  const fs::path appLog = home.path() / "app.log";
  const pid_t app = bench::spawnQuietly({application}, appLog);
  if (app < 0) {
    std::fprintf(stderr, "%s did not start\n", application.c_str());
    return figures;
  }
  double last = 0;
  int calm = 0;
  while (std::chrono::steady_clock::now() - started < 300s) {
    std::this_thread::sleep_for(500ms);
    const auto usage = bench::runningUsage(app);
    calm = usage.cpuSeconds - last < 0.005 ? calm + 1 : 0;
    last = usage.cpuSeconds;
    figures.launchPeakMB = usage.peakMegabytes;
    if (calm >= 4 && std::chrono::steady_clock::now() - started > 3s) break;
  }
  figures.launchCPU = last;
  int status = 0;
  if (::waitpid(app, &status, WNOHANG) == app) {
    std::fprintf(stderr, "%s ended by itself with %d folders (status %d):\n%s\n", application.c_str(),
                 folders, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                 testing::readFile(appLog).c_str());
    return figures;
  }
  ::kill(app, SIGTERM);
  ::waitpid(app, nullptr, 0);
  const std::string afterLaunch = testing::readFile(settings);
  figures.launchRewrote = afterLaunch != before;

  // The tool's config, under /usr/bin/time for its peak memory; then again with a secret-named
  // variable in its environment.
  const ConfigRun plain = runConfig(home.path(), tool, folders);
  if (!plain.ran) return figures;
  figures.configPeakMB = plain.peakMB;
  figures.configCPU = plain.cpu;
  figures.configRewrote = testing::readFile(settings) != afterLaunch;
  {
    testing::ScopedEnvironment token("GH_TOKEN", "ghp_benchPlantedToken0123456789abcdefXYZ");
    const ConfigRun withSecret = runConfig(home.path(), tool, folders);
    if (!withSecret.ran) return figures;
    figures.configWithSecretPeakMB = withSecret.peakMB;
  }
  figures.ran = true;
  return figures;
}

}  // namespace

int main(int argc, char** argv) try {
  const bool smoke = bench::takeSmoke(argc, argv);
  int folders = smoke ? 100 : 200000;
  std::string application;
  std::string tool;
#ifdef MURMELVANE_APP_PATH
  application = MURMELVANE_APP_PATH;
#endif
#ifdef MURMELVANE_CLI_PATH
  tool = MURMELVANE_CLI_PATH;
#endif
  if (argc > 1) folders = std::atoi(argv[1]);
  if (argc > 2) application = argv[2];
  if (argc > 3) tool = argv[3];
  if (application.empty() || tool.empty() || folders <= 0) {
    std::fprintf(stderr, "usage: bench-ManyFoldersBench [folders] [application] [tool]\n");
    return 2;
  }
  const Figures ordinary = measure(application, tool, 3);
  const Figures many = measure(application, tool, folders);
  if (!ordinary.ran || !many.ran) return 1;
  const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  const double launchCPU = many.launchCPU / ordinary.launchCPU;
  const double launchPeak = many.launchPeakMB / ordinary.launchPeakMB;
  const double configPeak = many.configPeakMB / ordinary.configPeakMB;
  const bool rewrote =
      ordinary.launchRewrote || many.launchRewrote || ordinary.configRewrote || many.configRewrote;
  std::printf("settings.json with 3 folders and with %d\n", folders);
  std::printf("  launch CPU:          %.2f s and %.2f s (%.1f times; goal: at most 2): %s\n",
              ordinary.launchCPU, many.launchCPU, launchCPU, verdict(launchCPU <= 2));
  std::printf("  launch peak memory:  %.0f MB and %.0f MB (%.1f times; goal: at most 2): %s\n",
              ordinary.launchPeakMB, many.launchPeakMB, launchPeak, verdict(launchPeak <= 2));
  std::printf("  config CPU:          %.2f s and %.2f s\n", ordinary.configCPU, many.configCPU);
  std::printf("  config peak memory:  %.0f MB and %.0f MB (%.1f times; goal: at most 2): %s\n",
              ordinary.configPeakMB, many.configPeakMB, configPeak, verdict(configPeak <= 2));
  const double secretPeak = many.configWithSecretPeakMB / many.configPeakMB;
  std::printf(
      "  config peak memory with a secret-named variable set: %.0f MB and %.0f MB (%.2f times the peak "
      "without; goal: at most 1.1): %s\n",
      ordinary.configWithSecretPeakMB, many.configWithSecretPeakMB, secretPeak, verdict(secretPeak <= 1.1));
  std::printf("  settings.json rewritten by the launch: %s and %s; by config: %s and %s (goal: never): %s\n",
              ordinary.launchRewrote ? "yes" : "no", many.launchRewrote ? "yes" : "no",
              ordinary.configRewrote ? "yes" : "no", many.configRewrote ? "yes" : "no", verdict(!rewrote));
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench-ManyFoldersBench: %s\n", error.what());
  return 1;
}
