// Test helpers for the process environment: scoped variables, a temporary HOME with the XDG
// folders inside it, and scripts placed on a temporary PATH (fake agents and tools).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murmelvane::testing {

// Whether this process runs inside the private test session (scripts/test, scripts/with-test-session).
bool inPrivateTestSession();

// For a test that needs a service of the private test session (the sound server, the session bus,
// the Secret Service, an X server): run by hand outside the session it is skipped, but inside the
// session a missing service fails it, so that a run that lost part of its session cannot pass.
#define MURMELVANE_NEEDS_SESSION_SERVICE(available, what)                                             \
  do {                                                                                                \
    if (!(available)) {                                                                               \
      if (::murmelvane::testing::inPrivateTestSession()) {                                            \
        GTEST_FAIL() << (what) << " is missing from the private test session";                       \
      }                                                                                               \
      GTEST_SKIP() << (what) << " is not available (run inside scripts/with-test-session)";           \
    }                                                                                                 \
  } while (false)

// Sets (or with nullopt, unsets) a variable and restores the old value on destruction.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A private temporary folder used as HOME, with XDG_* pointing inside it and TMPDIR unchanged.
// Everything is restored and removed on destruction.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file relative to HOME, creating folders; returns its full path.
  std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& contents) const;

 private:
  std::filesystem::path path_;
  ScopedEnvironment home_, config_, data_, state_, cache_;
};

// A folder prepended to PATH in which tests put executable scripts.
class ScriptsOnPath {
 public:
  explicit ScriptsOnPath(bool replacePath = false);  // replacePath: PATH = folder:/usr/bin:/bin
  ~ScriptsOnPath();
  ScriptsOnPath(const ScriptsOnPath&) = delete;
  ScriptsOnPath& operator=(const ScriptsOnPath&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // Writes an executable script (give it a "#!/bin/sh" line); returns its path.
  std::filesystem::path add(const std::string& name, const std::string& script) const;

 private:
  std::filesystem::path folder_;
  std::optional<ScopedEnvironment> path_;
};

// Starts `arguments` (the program first) as a child process with this process's environment plus
// `extraEnvironment` ("NAME=value" entries); returns its process id, or -1 when it did not start.
// The caller waits for it (waitpid).
int spawnChild(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment);

// The launcher ("taskset -c N") that starts a program on one core: the one this thread runs on now,
// so among the cores this process was given (a run pinned to some cores keeps its children there,
// and tests side by side spread over them rather than queueing on one). A tool so started decodes
// with one thread, whose speed does not collapse on a busy machine.
std::vector<std::string> onOneOfOurCores();

// How many times longer than on a quiet machine a wait may take now: the load average over the
// cores this process may run on (so 1 on a quiet machine, more where a parallel build or other tests
// keep them busy), at most 4, times MURMELVANE_TEST_PATIENCE where that is set (a build that runs
// slower on its own, such as the sanitizers').
double machineSlowness();
// The deadline of a wait that a quiet machine meets within `quiet` (with room to spare), stretched
// by machineSlowness(). Whatever the stretch, it stays under 4 minutes unless `quiet` is longer, so
// that a real hang fails on its own deadline, with its cause, before the runner's 300 s end the test.
std::chrono::milliseconds patience(std::chrono::milliseconds quiet);

// Asks `condition` every few milliseconds until it holds or patience(`timeout`) passed; returns
// whether it held. For state another thread or process reaches: a test waits for it with a
// deadline, never for a while.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// MainThread::pumpUntil with its timeout stretched by patience(): the main thread's queue pumped
// until `done` holds.
bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 5000);

// Reads a whole file ("" when missing).
std::string readFile(const std::filesystem::path& path);
// Writes a whole file, creating folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
// The permission bits of `path` itself (a link's own are not asked for), 0 when it is missing.
unsigned modeOf(const std::filesystem::path& path);
// What under `folder` (itself included) is readable by others: "<path> <octal mode>" for every
// folder that is not 0700 and every file that is not 0600. Empty for a private meeting.
std::vector<std::string> notPrivate(const std::filesystem::path& folder);
// The process's peak resident set in KiB (VmHWM). With `resetFirst` the peak starts again from the
// current set, where the kernel allows it, so that a later reading measures only what came after.
std::uint64_t peakResidentKiB(bool resetFirst = false);

}  // namespace murmelvane::testing
