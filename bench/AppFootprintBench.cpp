// shares: desktop-windows
// What the application costs while it waits in the tray and while it records, measured side by side
// in one run on one private desktop (a tray host, the software renderer, as the window tests have it)
// and one private PulseAudio server:
//   - recording with its bar shown: its share of one core (and the sound server's) against the tool's
//     `record` on the same server (target: at most 1.5 times), and the frames it draws a second while
//     nothing changes but the time and the tone's level (target: at most 5);
//   - the same with the main window open too;
//   - resident memory in the tray, while recording, with the window open and after the window closed,
//     against a bare Qt tray program (target: at most 1.5 times in the tray, and back to the tray's
//     figure once the window is closed); the tray's figure and the last one after a stretch each, and
//     the share of a core over that stretch;
//   - the tray's resident and private dirty memory over a library of 50,000 processed sessions whose
//     files look freshly written (a copied or restored library: every session seems recent to the
//     rules that read file times), at the same moment as over the empty one and again after the first
//     Drive retry (45 s in), against the empty library's (target: nothing of the launch's walk of the
//     library is kept: at most 1 MiB more private dirty memory, at either moment).
// Frames are counted from the scene graph's own timing lines (the qt.scenegraph.time.renderloop
// logging category). It reports and never fails on a figure; a program that does not start, a window,
// bar or menu item that does not come, or a recording that fails, fails it.
// Usage: bench-AppFootprintBench [--smoke] [seconds per stretch] [application…] (default 20 s and this
// build's application; give other builds' applications to compare them in the same run; the smoke
// run: stretches of a second, a second for each pause that lets the programs settle, a library of 50
// sessions, and no wait for the Drive retry). Run it inside
// scripts/with-test-session. With MURMELVANE_BENCH_MAPPINGS=1 it also lists what is resident in the
// tray and after the window closed, by mapping (which libraries, our own code, the heap).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GeneratedLibrary.h"
#include "LoopbackHosts.h"
#include "ProcessUsage.h"
#include "Smoke.h"
#include "app/support/TrayHost.h"
#include "support/AccessibleDesktop.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"
#include "support/ui/MainWindowDesktop.h"
#include "support/ui/RealWindows.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::privateDirtyMegabytes;
using bench::residentMegabytes;
using bench::runningUsage;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The smoke run lets the programs settle for a second where the full run gives them their time.
bool smoke = false;
void settle(Clock::duration full) {
  std::this_thread::sleep_for(smoke ? std::min<Clock::duration>(full, 1s) : full);
}

std::string read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The frames the scene graph has drawn so far, as its timing lines say: one line a frame, "Frame
// rendered" or "frame rendered" whichever render loop draws it.
long framesDrawn(const fs::path& standardError) {
  const std::string text = read(standardError);
  long count = 0;
  for (std::size_t at = text.find("rame rendered"); at != std::string::npos; at = text.find("rame rendered", at + 1))
    ++count;
  return count;
}

// One stretch of a running process: its share of one core, the sound server's over the same time,
// and (for the application) the frames a second it drew.
struct Stretch {
  double cpuPercent = 0;
  double serverPercent = 0;
  double framesPerSecond = 0;
  double total() const { return cpuPercent + serverPercent; }
};

Stretch measure(pid_t pid, pid_t server, double duration, const std::optional<fs::path>& standardError) {
  const double ours0 = runningUsage(pid).cpuSeconds;
  const double server0 = runningUsage(server).cpuSeconds;
  const long frames0 = standardError ? framesDrawn(*standardError) : 0;
  const auto from = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(duration));
  const double elapsed = seconds(Clock::now() - from);
  Stretch stretch;
  stretch.cpuPercent = 100.0 * (runningUsage(pid).cpuSeconds - ours0) / elapsed;
  stretch.serverPercent = 100.0 * (runningUsage(server).cpuSeconds - server0) / elapsed;
  if (standardError) stretch.framesPerSecond = static_cast<double>(framesDrawn(*standardError) - frames0) / elapsed;
  return stretch;
}

// The tool's `record` over one stretch, after its start and before its stop.
std::optional<Stretch> toolRecording(const fs::path& folder, pid_t server, double duration) {
  const fs::path out = folder / "record.out";
  const fs::path err = folder / "record.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    ::execl(MURMELVANE_CLI_PATH, MURMELVANE_CLI_PATH, "record", "--json", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Its first status event says the capture runs.
  bool started = false;
  for (const auto deadline = Clock::now() + testing::patience(30s); !started && Clock::now() < deadline;) {
    started = read(err).find('{') != std::string::npos;
    std::this_thread::sleep_for(50ms);
  }
  std::optional<Stretch> stretch;
  if (started) {
    settle(2s);
    stretch = measure(pid, server, duration, std::nullopt);
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("tool: record failed\n%s\n", read(err).c_str());
    return std::nullopt;
  }
  return stretch;
}

// The tray over a library of many sessions: at the moment the empty library's tray is measured, and
// again once the first Drive retry (45 s after the launch) has come and gone.
struct LargeLibraryTray {
  int sessions = 0;
  Stretch tray;
  double megabytes = 0;
  double privateDirty = 0;
  double laterMegabytes = 0;
  double laterPrivateDirty = 0;
};

// What one application build costs.
struct AppFigures {
  std::string name;
  std::vector<std::pair<std::string, double>> trayMappings;
  std::vector<std::pair<std::string, double>> closedMappings;
  double trayMegabytes = 0;
  double trayPrivateDirty = 0;
  double recordingMegabytes = 0;
  double windowMegabytes = 0;
  double firstClosedMegabytes = 0;
  double stoppedMegabytes = 0;
  double closedMegabytes = 0;
  Stretch tray;
  Stretch closed;
  Stretch bar;
  Stretch barAndWindow;
  std::optional<LargeLibraryTray> largeLibrary;
};

bool clickMenu(const testing::TrayHost& tray, const QString& label) {
  if (!tray.waitForMenu([&label](const testing::TrayMenuNode& menu) { return menu.find(label) != nullptr; }, 60s))
    return false;
  tray.click(tray.layout()->find(label)->id);
  return true;
}

std::optional<AppFigures> measureApplication(const testing::ui::RealWindows& windows, const fs::path& application,
                                             const testing::PrivatePulseAudio& pulse, double duration,
                                             const std::function<void()>& whileInTray) {
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.application = application;
  options.soundServer = pulse.address();
  const fs::path standardError = home.path() / "application.err";
  options.standardErrorFile = standardError;
  options.environment.push_back("QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true");
  testing::MainWindowDesktop desktop(windows, home, options);
  AppFigures figures;
  figures.name = application.string();
  if (const auto failure = desktop.start(); !failure.empty()) {
    std::printf("%s: %s\n", figures.name.c_str(), failure.c_str());
    return std::nullopt;
  }
  const pid_t pid = desktop.pid();
  // The launch work (the library's walk, the first update check at 5 s) settles first.
  settle(10s);
  figures.tray = measure(pid, pulse.pid(), duration, standardError);
  figures.trayMegabytes = residentMegabytes(pid);
  figures.trayPrivateDirty = privateDirtyMegabytes(pid);
  figures.trayMappings = bench::residentByMapping(pid);
  if (whileInTray) whileInTray();

  // The main window from the tray's "Settings...", and closed as a window manager's button does;
  // false (said) when it does not come or go.
  const auto openWindow = [&] {
    const auto failure = desktop.openWindow();
    if (!failure.empty()) std::printf("%s: %s\n", figures.name.c_str(), failure.c_str());
    return failure.empty();
  };
  const auto closeWindow = [&] {
    windows.closeAsWindowManager(desktop.window());
    const bool gone = windows.windowGone(pid, desktop.window(), 30000);
    if (!gone) std::printf("%s: the main window did not close\n", figures.name.c_str());
    settle(5s);
    return gone;
  };

  // The main window alone, opened and closed before any recording.
  if (!openWindow()) return std::nullopt;
  settle(5s);
  if (!closeWindow()) return std::nullopt;
  figures.firstClosedMegabytes = residentMegabytes(pid);

  if (!clickMenu(desktop.tray(), "Start Recording")) {
    std::printf("%s: the tray has no \"Start Recording\"\n", figures.name.c_str());
    return std::nullopt;
  }
  if (windows.waitForWindows(pid, 60000).empty()) {
    std::printf("%s: the recorder bar did not show\n", figures.name.c_str());
    return std::nullopt;
  }
  settle(3s);
  figures.bar = measure(pid, pulse.pid(), duration, standardError);
  figures.recordingMegabytes = residentMegabytes(pid);

  if (!openWindow()) return std::nullopt;
  settle(3s);
  figures.barAndWindow = measure(pid, pulse.pid(), duration, standardError);
  figures.windowMegabytes = residentMegabytes(pid);

  // Stopped once the tray offers to start again (not started again: the figures after it are those
  // of an application that has recorded and is back to waiting).
  const auto offersStart = [](const testing::TrayMenuNode& menu) { return menu.find("Start Recording") != nullptr; };
  if (!clickMenu(desktop.tray(), "Stop Recording") || !desktop.tray().waitForMenu(offersStart, 60s)) {
    std::printf("%s: the recording did not stop from the tray\n", figures.name.c_str());
    return std::nullopt;
  }
  // Processing of the record-only session, and the bar going.
  settle(10s);
  figures.stoppedMegabytes = residentMegabytes(pid);
  if (!closeWindow()) return std::nullopt;
  // Over a stretch like the tray's, which starts well after the launch's release: what the tray's
  // periodic work brings back after the close's release counts too.
  figures.closed = measure(pid, pulse.pid(), duration, standardError);
  figures.closedMegabytes = residentMegabytes(pid);
  figures.closedMappings = bench::residentByMapping(pid);
  return figures;
}

// The tray over a library of many sessions (LargeLibraryTray).
std::optional<LargeLibraryTray> measureLargeLibraryTray(const testing::ui::RealWindows& windows,
                                                        const fs::path& application,
                                                        const testing::PrivatePulseAudio& pulse,
                                                        double duration, int sessions) {
  testing::TemporaryHome home;
  testing::MainWindowDesktop::Options options;
  options.application = application;
  options.soundServer = pulse.address();
  testing::MainWindowDesktop desktop(windows, home, options);
  bench::makeProcessedLibrary(desktop.dataDirectory(), sessions, bench::FileDates::fresh);
  const auto started = Clock::now();
  if (const auto failure = desktop.start(); !failure.empty()) {
    std::printf("%s with %d sessions: %s\n", application.c_str(), sessions, failure.c_str());
    return std::nullopt;
  }
  const pid_t pid = desktop.pid();
  LargeLibraryTray figures;
  figures.sessions = sessions;
  // As for the empty library: the launch work first, then the stretch.
  settle(10s);
  figures.tray = measure(pid, pulse.pid(), duration, std::nullopt);
  figures.megabytes = residentMegabytes(pid);
  figures.privateDirty = privateDirtyMegabytes(pid);
  // Past the first Drive retry, and a stretch after the first figure.
  if (smoke) {
    settle(1s);
  } else {
    std::this_thread::sleep_until(started +
                                  std::chrono::duration<double>(std::max(60.0, 10 + duration + 15)));
  }
  figures.laterMegabytes = residentMegabytes(pid);
  figures.laterPrivateDirty = privateDirtyMegabytes(pid);
  return figures;
}

// A bare Qt tray program's resident memory once it has settled, and by mapping.
struct BareTray {
  double megabytes = 0;
  std::vector<std::pair<std::string, double>> mappings;
};

// None (said) when it did not start or ended.
std::optional<BareTray> bareTray(const testing::ui::RealWindows& windows, const char* program) {
  const auto bare = windows.launch(program, {});
  settle(8s);
  const double megabytes = bare->isRunning() ? residentMegabytes(bare->pid()) : 0;
  if (megabytes <= 0) {
    std::printf("%s did not start or ended\n", program);
    return std::nullopt;
  }
  return BareTray{megabytes, bench::residentByMapping(bare->pid())};
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  smoke = bench::takeSmoke(argc, argv);
  const double duration = argc > 1 ? std::max(5.0, std::atof(argv[1])) : smoke ? 1 : 20;
  std::vector<fs::path> applications;
  for (int i = 2; i < argc; ++i) applications.emplace_back(argv[i]);
  if (applications.empty()) applications.emplace_back(MURMELVANE_APP_PATH);

  bench::LoopbackHosts hosts;
  testing::ui::RealWindows windows(testing::AccessibleDesktopOptions{});
  if (!windows.isRunning()) {
    std::fprintf(stderr, "Xvfb or the accessibility bus is not available\n");
    return 1;
  }
  testing::PrivatePulseAudio pulse;
  if (!pulse.isRunning()) {
    std::fprintf(stderr, "pulseaudio is not available\n");
    return 1;
  }
  // The other participants: a tone on the default output, which both programs record.
  pulse.loadModule("module-sine", "sink=speakers frequency=1000");
  testing::TemporaryHome toolHome;
  toolHome.writeFile(".config/murmelvane-app/settings.json",
                     "{\"dataDirectory\": \"" + (toolHome.path() / "data").string() + "\"}");

  std::printf("%.0f s a stretch; the tool's record before and after the applications\n", duration);
  // Every figure is measured, or the benchmark fails once the others are printed.
  bool complete = true;
  std::vector<Stretch> tool;
  if (auto run = toolRecording(toolHome.path(), pulse.pid(), duration)) {
    tool.push_back(*run);
  } else {
    complete = false;
  }
  std::vector<AppFigures> figures;
  double bare = 0;
  double bareLinked = 0;
  std::vector<std::pair<std::string, double>> bareLinkedMappings;
  for (const auto& application : applications) {
    // The bare tray program runs while the first application waits in the tray, on the same tray host.
    auto measured = measureApplication(windows, application, pulse, duration, [&] {
      if (bare > 0) return;
      const auto plain = bareTray(windows, MURMELVANE_BARE_TRAY_PATH);
      const auto linked = bareTray(windows, MURMELVANE_BARE_TRAY_LINKED_PATH);
      if (!plain || !linked) {
        complete = false;
        return;
      }
      bare = plain->megabytes;
      bareLinked = linked->megabytes;
      bareLinkedMappings = linked->mappings;
    });
    if (!measured) {
      complete = false;
      continue;
    }
    measured->largeLibrary =
        measureLargeLibraryTray(windows, application, pulse, duration, smoke ? 50 : 50000);
    if (!measured->largeLibrary) complete = false;
    figures.push_back(*measured);
  }
  if (auto run = toolRecording(toolHome.path(), pulse.pid(), duration)) {
    tool.push_back(*run);
  } else {
    complete = false;
  }
  if (tool.empty() || figures.empty()) return 1;

  Stretch toolMean;
  for (const auto& run : tool) {
    toolMean.cpuPercent += run.cpuPercent / static_cast<double>(tool.size());
    toolMean.serverPercent += run.serverPercent / static_cast<double>(tool.size());
  }
  std::printf("tool record: %.2f %% of one core (ours %.2f %%, the sound server's %.2f %%)\n", toolMean.total(),
              toolMean.cpuPercent, toolMean.serverPercent);
  std::printf("bare Qt tray program: %.1f MiB resident; linked with Qt's QML and Quick libraries as the application "
              "is, unused: %.1f MiB\n",
              bare, bareLinked);
  for (const auto& app : figures) {
    std::printf("\n%s\n", app.name.c_str());
    std::printf("  in the tray: %.2f %% of one core, %.1f frames/s, %.1f MiB (%.1f MiB private dirty)\n",
                app.tray.cpuPercent, app.tray.framesPerSecond, app.trayMegabytes, app.trayPrivateDirty);
    if (const auto& large = app.largeLibrary) {
      const double more = large->privateDirty - app.trayPrivateDirty;
      const double moreLater = large->laterPrivateDirty - app.trayPrivateDirty;
      std::printf(
          "  in the tray with %d freshly dated sessions: %.2f %% of one core, %.1f MiB (%.1f MiB private dirty, "
          "%+.1f MiB against the empty library; target at most +1 MiB): %s; after the first Drive retry: %.1f MiB "
          "(%.1f MiB private dirty, %+.1f MiB): %s\n",
          large->sessions, large->tray.cpuPercent, large->megabytes, large->privateDirty, more,
          verdict(more <= 1.0), large->laterMegabytes, large->laterPrivateDirty, moreLater,
          verdict(moreLater <= 1.0));
    }
    std::printf("  recording, bar shown: %.2f %% of one core (ours %.2f %%, the sound server's %.2f %%), "
                "%.1f frames/s, %.1f MiB\n",
                app.bar.total(), app.bar.cpuPercent, app.bar.serverPercent, app.bar.framesPerSecond,
                app.recordingMegabytes);
    std::printf("  recording, bar and main window shown: %.2f %% of one core (ours %.2f %%), %.1f frames/s, "
                "%.1f MiB\n",
                app.barAndWindow.total(), app.barAndWindow.cpuPercent, app.barAndWindow.framesPerSecond,
                app.windowMegabytes);
    std::printf("  the main window opened and closed before any recording: %.1f MiB\n", app.firstClosedMegabytes);
    std::printf("  recording stopped, the main window open: %.1f MiB\n", app.stoppedMegabytes);
    std::printf("  after the main window closed: %.2f %% of one core, %.1f frames/s, %.1f MiB\n", app.closed.cpuPercent,
                app.closed.framesPerSecond, app.closedMegabytes);
    const double cpuRatio = app.bar.total() / std::max(toolMean.total(), 1e-9);
    std::printf("  recording against the tool's record: %.2fx with the sound server's share, %.2fx ours alone "
                "(target at most 1.5x): %s\n",
                cpuRatio, app.bar.cpuPercent / std::max(toolMean.cpuPercent, 1e-9), verdict(cpuRatio <= 1.5));
    std::printf("  frames a second while recording with the bar: %.1f (target at most 5): %s; with the main "
                "window too: %.1f\n",
                app.bar.framesPerSecond, verdict(app.bar.framesPerSecond <= 5), app.barAndWindow.framesPerSecond);
    const double trayRatio = app.trayMegabytes / std::max(bare, 1e-9);
    std::printf("  memory in the tray against the bare tray program: %.2fx (target at most 1.5x): %s; against it "
                "linked with the QML and Quick libraries: %.2fx\n",
                trayRatio, verdict(trayRatio <= 1.5), app.trayMegabytes / std::max(bareLinked, 1e-9));
    if (std::getenv("MURMELVANE_BENCH_MAPPINGS")) {
      // What the tray holds beyond the bare program linked as it is, largest difference first.
      std::map<std::string, double> linked(bareLinkedMappings.begin(), bareLinkedMappings.end());
      std::vector<std::pair<std::string, double>> beyond;
      for (const auto& [mapping, size] : app.trayMappings)
        beyond.emplace_back(mapping, size - (linked.count(mapping) ? linked[mapping] : 0.0));
      std::sort(beyond.begin(), beyond.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      std::printf("  resident by mapping, the bare program linked with QML and Quick -> in the tray (MiB):\n");
      for (std::size_t i = 0; i < beyond.size() && i < 30; ++i) {
        const auto& [mapping, more] = beyond[i];
        const double base = linked.count(mapping) ? linked[mapping] : 0.0;
        std::printf("    %6.1f -> %6.1f  %s\n", base, base + more, mapping.c_str());
      }
      std::printf("  resident by mapping, in the tray -> after the window closed (MiB):\n");
      std::map<std::string, double> tray(app.trayMappings.begin(), app.trayMappings.end());
      for (std::size_t i = 0; i < app.closedMappings.size() && i < 30; ++i) {
        const auto& [mapping, size] = app.closedMappings[i];
        std::printf("    %6.1f -> %6.1f  %s\n", tray.count(mapping) ? tray[mapping] : 0.0, size, mapping.c_str());
      }
    }
    const double firstRatio = app.firstClosedMegabytes / std::max(app.trayMegabytes, 1e-9);
    const double closedRatio = app.closedMegabytes / std::max(app.trayMegabytes, 1e-9);
    std::printf("  memory after the window closed against the tray's: %.2fx before any recording (%.1f MiB kept), "
                "%.2fx after one (%.1f MiB kept; target back to the tray's): %s\n",
                firstRatio, app.firstClosedMegabytes - app.trayMegabytes, closedRatio,
                app.closedMegabytes - app.trayMegabytes, verdict(closedRatio <= 1.1));
  }
  return complete ? 0 : 1;
}
