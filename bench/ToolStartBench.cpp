// How long the built tool takes to answer at once, beside programs that start as fast as a program
// can: `--version` and `list` on an empty library against `git --version` and an empty C program
// (goal: under 20 ms and 10 MB), and `info latest` against `info <path>` on a library of many sessions
// (goal: within 1.5 times). The programs run alternately, so a machine busy with other work slows
// them alike; each figure is the median of the runs, with the libraries each one maps. It reports
// and never fails on a figure; a program that does not start or fails fails it.
// Usage: bench-ToolStartBench [--smoke] [runs] [sessions] [tool]: 40 runs, 10,000 sessions and the
// tool built with this tree by default (the smoke run: one run, 20 sessions); pass another build's
// tool to compare two builds side by side.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LoopbackHosts.h"
#include "Smoke.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace murmelvane;
using Clock = std::chrono::steady_clock;

struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  int status = -1;  // the exit status; -1 when it did not start, 128 + the signal that ended it
};

// One run with standard output and error discarded.
Run runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copy = command;
  for (auto& argument : copy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Run run;
  pid_t pid = -1;
  const auto start = Clock::now();
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  return run;
}

// The peak resident memory of one run in megabytes, as /usr/bin/time tells it: a child started from
// this (larger) process would count this process's pages at its exec. Negative without the tool or
// when the run failed.
double peakMegabytes(const std::vector<std::string>& command) {
  platform::TempDir scratch;
  const fs::path out = scratch.path() / "peak";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", out.string()};
  timed.insert(timed.end(), command.begin(), command.end());
  if (runOnce(timed).status != 0) return -1;
  std::ifstream in(out);
  double kilobytes = -1;
  if (!(in >> kilobytes)) return -1;
  return kilobytes / 1024.0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The shared libraries the dynamic loader maps for a program (ldd's lines with a path).
int mappedLibraries(const std::string& program) {
  platform::ProcessOptions options;
  options.executable = "ldd";
  options.arguments = {program};
  options.stderrMode = platform::ProcessOptions::Output::discard;
  try {
    const auto result = platform::Process::run(options);
    int count = 0;
    std::size_t at = 0;
    while ((at = result.standardOutput.find("=> /", at)) != std::string::npos) {
      ++count;
      ++at;
    }
    return count;
  } catch (const std::exception&) {
    return -1;
  }
}

struct Row {
  std::string label;
  std::vector<std::string> command;
  std::vector<double> wall, cpu, peak;
};

// False (said) when a program did not start or failed.
bool measure(std::vector<Row>& rows, int runs) {
  const auto ran = [](const Row& row, const Run& run) {
    if (run.status == 0) return true;
    const std::string what =
        run.status < 0 ? "did not start" : "failed with status " + std::to_string(run.status);
    std::fprintf(stderr, "%s: %s\n", row.label.c_str(), what.c_str());
    return false;
  };
  for (auto& row : rows) {
    if (!ran(row, runOnce(row.command))) return false;  // warms the page cache
  }
  for (int i = 0; i < runs; ++i) {
    for (auto& row : rows) {
      const Run run = runOnce(row.command);
      if (!ran(row, run)) return false;
      row.wall.push_back(run.wallMs);
      row.cpu.push_back(run.cpuMs);
    }
  }
  for (auto& row : rows) {
    row.peak.push_back(peakMegabytes(row.command));
    if (row.peak.back() < 0) {
      std::fprintf(stderr, "%s: /usr/bin/time (the package time) could not measure it\n", row.label.c_str());
      return false;
    }
  }
  std::printf("  %-44s %9s %9s %9s\n", "", "wall ms", "CPU ms", "peak MB");
  for (const auto& row : rows) {
    std::printf("  %-44s %9.2f %9.2f %9.1f\n", row.label.c_str(), median(row.wall), median(row.cpu),
                median(row.peak));
  }
  return true;
}

// A library of `count` sessions over the last years: one to four a day, each with its audio, a
// transcript and metadata, as the recorder leaves them.
fs::path makeLibrary(const fs::path& data, int count) {
  fs::path newest;
  std::time_t day = std::time(nullptr) - 86400;
  int made = 0;
  for (int d = 0; made < count; ++d, day -= 86400) {
    std::tm date{};
    gmtime_r(&day, &date);
    const int perDay = 1 + (d * 7) % 4;
    for (int s = 0; s < perDay && made < count; ++s, ++made) {
      char relative[64];
      std::snprintf(relative, sizeof relative, "%04d/%02d/%02d/%02d-%02d-00", date.tm_year + 1900,
                    date.tm_mon + 1, date.tm_mday, 9 + s * 2, (d * 13) % 60);
      const fs::path folder = data / relative;
      fs::create_directories(folder);
      testing::writeFile(folder / "recording.wav", "RIFF");
      testing::writeFile(folder / "transcript.md", "# Transcript\n");
      char recorded[40];
      std::snprintf(recorded, sizeof recorded, "%04d-%02d-%02dT%02d:%02d:00Z", date.tm_year + 1900,
                    date.tm_mon + 1, date.tm_mday, 9 + s * 2, (d * 13) % 60);
      testing::writeFile(folder / "metadata.json",
                         platform::JsonFile::pretty(platform::Json{{"recordedAt", recorded}}));
      if (newest.empty()) newest = folder;
    }
  }
  return newest;
}

}  // namespace

int main(int argc, char** argv) try {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool smoke = bench::takeSmoke(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : smoke ? 1 : 40;
  const int sessions = argc > 2 ? std::max(1, std::atoi(argv[2])) : smoke ? 20 : 10000;
  const std::string tool = argc > 3 ? argv[3] : MURMELVANE_CLI_PATH;

  testing::TemporaryHome home;
  bench::LoopbackHosts hosts;
  const fs::path data = home.path() / "data";
  fs::create_directories(data);
  home.writeFile(".config/murmelvane-app/settings.json",
                 platform::JsonFile::pretty(platform::Json{{"dataDirectory", data.string()}}));

  // An empty C program, built here with the system's compiler.
  platform::TempDir scratch;
  const fs::path empty = scratch.path() / "empty";
  testing::writeFile(scratch.path() / "empty.c", "int main(void) { return 0; }\n");
  platform::ProcessOptions compile;
  compile.executable = "cc";
  compile.arguments = {"-O2", "-o", empty.string(), (scratch.path() / "empty.c").string()};
  const bool haveEmpty = platform::Process::run(compile).succeeded();

  std::printf("Tool start: %s (%d shared libraries mapped; git %d, empty C program %d)\n", tool.c_str(),
              mappedLibraries(tool), mappedLibraries("/usr/bin/git"),
              haveEmpty ? mappedLibraries(empty.string()) : -1);
  std::printf("Median of %d alternating runs; goal for --version and list: under 20 ms and 10 MB\n", runs);
  std::vector<Row> start = {
      {"murmelvane --version", {tool, "--version"}, {}, {}, {}},
      {"murmelvane list (empty library)", {tool, "list"}, {}, {}, {}},
      {"git --version", {"git", "--version"}, {}, {}, {}},
  };
  if (haveEmpty) start.push_back({"empty C program", {empty.string()}, {}, {}, {}});
  if (!measure(start, runs)) return 1;
  for (std::size_t row = 0; row < 2; ++row) {
    const bool met = median(start[row].wall) < 20 && median(start[row].peak) < 10;
    std::printf("  %s: %s\n", start[row].label.c_str(), met ? "met" : "MISSED");
  }

  std::printf("\nA library of %d sessions; goal: info latest within 1.5 times info <path>\n", sessions);
  const fs::path newest = makeLibrary(data, sessions);
  std::vector<Row> lookup = {
      {"murmelvane info <path>", {tool, "info", newest.string()}, {}, {}, {}},
      {"murmelvane info latest", {tool, "info", "latest"}, {}, {}, {}},
  };
  if (!measure(lookup, smoke ? runs : std::max(5, runs / 4))) return 1;
  const double ratio = median(lookup[1].wall) / std::max(1e-9, median(lookup[0].wall));
  std::printf("  info latest takes %.2f times info <path> (goal 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench-ToolStartBench: %s\n", error.what());
  return 1;
}
