// Child processes: streams, input, environment, start errors, timeouts and cancellation of the whole
// group, and the outputs kept as text for messages.
// label: integration
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "support/ProcessState.h"
#include "support/TestEnvironment.h"

using murmelvane::platform::Log;
using murmelvane::platform::Process;
using murmelvane::platform::ProcessError;
using murmelvane::platform::ProcessOptions;
using murmelvane::platform::ProcessResult;
using murmelvane::platform::TempDir;
using murmelvane::testing::isRunning;
using murmelvane::testing::readFile;
using murmelvane::testing::ScopedEnvironment;
using murmelvane::testing::ScriptsOnPath;
using murmelvane::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

ProcessOptions shell(const std::string& script, std::vector<std::string> arguments = {}) {
  ProcessOptions options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", script, "sh"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

bool waitUntilStopped(pid_t pid) {
  for (int i = 0; i < 500 && isRunning(pid); ++i) std::this_thread::sleep_for(20ms);
  return !isRunning(pid);
}

}  // namespace

TEST(Process, PassesArgumentsAndCollectsStatusAndBothStreams) {
  ProcessResult result = Process::run(
      shell("printf '%s|' \"$@\"; printf 'to stderr' >&2; exit 3", {"two words", "$HOME", "it's;rm -rf x"}));
  EXPECT_EQ(result.standardOutput, "two words|$HOME|it's;rm -rf x|");
  EXPECT_EQ(result.standardError, "to stderr");
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_FALSE(result.terminatingSignal);
  EXPECT_FALSE(result.succeeded());

  EXPECT_TRUE(Process::run(shell("exit 0")).succeeded());
}

TEST(Process, ReportsDeathBySignal) {
  ProcessResult result = Process::run(shell("kill -9 $$"));
  ASSERT_TRUE(result.terminatingSignal);
  EXPECT_EQ(*result.terminatingSignal, SIGKILL);
  EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
  EXPECT_FALSE(result.succeeded());
}

TEST(Process, LargeInputAndLargeOutputOnBothStreamsDoNotDeadlock) {
  const size_t size = 10 * 1024 * 1024;
  std::string input(size, '\0');
  for (size_t i = 0; i < size; ++i) input[i] = static_cast<char>('a' + i % 26);
  ProcessOptions options = shell("head -c 10485760 /dev/zero | tr '\\0' e >&2 & cat; wait");
  options.input = input;
  size_t chunkBytes = 0;
  options.onStdout = [&](std::string_view chunk) { chunkBytes += chunk.size(); };

  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.succeeded());
  EXPECT_TRUE(result.standardOutput == input) << "stdout has " << result.standardOutput.size() << " bytes";
  EXPECT_EQ(result.standardError, std::string(size, 'e'));
  EXPECT_EQ(chunkBytes, size);
}

TEST(Process, KeepsOnlyTheFirstBytesOfAnEndlessWriterButReadsToTheEnd) {
  ProcessOptions options = shell("head -c 5000000 /dev/zero | tr '\\0' o; printf tail >&2");
  options.stderrMode = ProcessOptions::Output::mergeIntoStdout;
  options.keepAtMost = 2048;
  size_t seen = 0;
  options.onStdout = [&](std::string_view chunk) { seen += chunk.size(); };
  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.standardOutput, std::string(2048, 'o'));
  EXPECT_EQ(seen, 5000004u);
}

TEST(Process, ChildClosingItsInputEarlyDoesNotKillUs) {
  ProcessOptions options = shell("head -c 5");
  options.input = std::string(4 * 1024 * 1024, 'x');
  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.standardOutput, "xxxxx");

  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE was left pending";
}

TEST(Process, InputFromNullFileAndData) {
  TempDir folder;
  const fs::path inputFile = folder.path() / "in.txt";
  writeFile(inputFile, "from a file\n");

  ProcessOptions options = shell("cat");
  EXPECT_EQ(Process::run(options).standardOutput, "");  // /dev/null: cat ends at once
  options.input = ProcessOptions::InputFile{inputFile};
  EXPECT_EQ(Process::run(options).standardOutput, "from a file\n");
  options.input = std::string("bytes\0inside", 12);
  EXPECT_EQ(Process::run(options).standardOutput, std::string("bytes\0inside", 12));
}

TEST(Process, OutputToFilesDiscardedOrMerged) {
  TempDir folder;
  ProcessOptions options = shell("echo out; echo err >&2; echo out2");
  options.stdoutMode = ProcessOptions::Output::file;
  options.stdoutFile = folder.path() / "out.txt";
  options.stderrMode = ProcessOptions::Output::file;
  options.stderrFile = folder.path() / "err.txt";
  writeFile(options.stdoutFile, "old content that is longer than the new one\n");
  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(readFile(options.stdoutFile), "out\nout2\n");
  EXPECT_EQ(readFile(options.stderrFile), "err\n");
  EXPECT_EQ(fs::status(options.stderrFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  options.stdoutMode = ProcessOptions::Output::pipe;
  options.stderrMode = ProcessOptions::Output::discard;
  result = Process::run(options);
  EXPECT_EQ(result.standardOutput, "out\nout2\n");
  EXPECT_EQ(result.standardError, "");

  options.stderrMode = ProcessOptions::Output::mergeIntoStdout;
  result = Process::run(options);
  EXPECT_EQ(result.standardOutput, "out\nerr\nout2\n");
  EXPECT_EQ(result.standardError, "");

  options.stdoutMode = ProcessOptions::Output::file;
  result = Process::run(options);
  EXPECT_EQ(readFile(options.stdoutFile), "out\nerr\nout2\n");
}

TEST(Process, RunForTextKeepsOnlyUtf8OutputsAndReadsFilesBack) {
  ProcessResult result = Process::runForText(shell("printf 'caf\\303\\251 ok'; printf 'bad \\351 byte' >&2"));
  EXPECT_EQ(result.standardOutput, "caf\u00e9 ok");
  EXPECT_EQ(result.standardError, "");  // not UTF-8: never half-decoded

  TempDir folder;
  ProcessOptions options = shell("printf 'out\\n'; printf '\\377' >&2; exit 4");
  options.stdoutMode = ProcessOptions::Output::file;
  options.stdoutFile = folder.path() / "out.txt";
  options.stderrMode = ProcessOptions::Output::file;
  options.stderrFile = folder.path() / "err.txt";
  result = Process::runForText(options);
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_EQ(result.standardOutput, "out\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(readFile(options.stderrFile), "\xFF");  // the file itself stays as written

  // Merged output is one text.
  options = shell("echo one; echo two >&2");
  options.stderrMode = ProcessOptions::Output::mergeIntoStdout;
  EXPECT_EQ(Process::runForText(options).standardOutput, "one\ntwo\n");
}

TEST(Process, CombinedOutputJoinsTrimmedStreamsAndHidesKnownSecrets) {
  // Standard output first, each stream trimmed, blank ones dropped.
  EXPECT_EQ(Process::combinedOutput("\tresult line\r\n", "  trailing note  "), "result line\ntrailing note");
  EXPECT_EQ(Process::combinedOutput("\r\n", "only the error"), "only the error");
  EXPECT_EQ(Process::combinedOutput("", "\t"), "");

  // A failing child that prints a key the process knows never gets it echoed.
  Log::registerSecret("sk-process-test-secret-1234");
  ProcessResult result =
      Process::runForText(shell("echo \"Invalid key sk-process-test-secret-1234\" >&2; exit 1"));
  EXPECT_EQ(result.combinedOutput(), "Invalid key [redacted]");
  Log::forgetSecretsForTesting();
}

TEST(Process, EnvironmentIsInheritedOrExactlyAsGiven) {
  ScopedEnvironment marker("MURMELVANE_PROCESS_TEST", "inherited");
  EXPECT_EQ(Process::currentEnvironment().at("MURMELVANE_PROCESS_TEST"), "inherited");
  EXPECT_EQ(Process::run(shell("printf %s \"$MURMELVANE_PROCESS_TEST\"")).standardOutput, "inherited");

  ProcessOptions options =
      shell("printf '%s|%s|%s' \"$MURMELVANE_PROCESS_TEST\" \"$ONLY\" \"${HOME-unset}\"");
  options.environment =
      std::map<std::string, std::string>{{"ONLY", "given = value"}, {"PATH", "/usr/bin:/bin"}};
  EXPECT_EQ(Process::run(options).standardOutput, "|given = value|unset");
}

TEST(Process, RunsInTheGivenWorkingFolder) {
  TempDir folder;
  ProcessOptions options = shell("pwd -P; ls");
  options.workingDirectory = folder.path();
  writeFile(folder.path() / "marker", "");
  EXPECT_EQ(Process::run(options).standardOutput, fs::canonical(folder.path()).string() + "\nmarker\n");
}

TEST(Process, StartFailuresThrowWithAClearDescription) {
  TempDir folder;
  const fs::path notExecutable = folder.path() / "plain.txt";
  writeFile(notExecutable, "#!/bin/sh\necho hi\n");
  ::chmod(notExecutable.c_str(), 0644);
  const fs::path noInterpreterLine = folder.path() / "no-shebang";
  writeFile(noInterpreterLine,
            "\x7f"
            "ELFnot really");
  ::chmod(noInterpreterLine.c_str(), 0755);
  const fs::path aFile = folder.path() / "a-file";
  writeFile(aFile, "");

  struct Case {
    std::string name;
    std::function<void(ProcessOptions&)> change;
    std::vector<std::string> expectedTexts;
  };
  const std::vector<Case> cases = {
      {"missing path",
       [&](ProcessOptions& o) { o.executable = folder.path() / "missing-tool"; },
       {"missing-tool", "does not exist"}},
      {"bare name not on PATH",
       [&](ProcessOptions& o) { o.executable = "murmelvane-no-such-tool"; },
       {"murmelvane-no-such-tool", "PATH"}},
      {"not executable",
       [&](ProcessOptions& o) { o.executable = notExecutable; },
       {"plain.txt", "permission denied"}},
      {"a folder", [&](ProcessOptions& o) { o.executable = folder.path(); }, {folder.path().string()}},
      {"not an executable format",
       [&](ProcessOptions& o) { o.executable = noInterpreterLine; },
       {"no-shebang", "executable format"}},
      {"missing working folder",
       [&](ProcessOptions& o) { o.workingDirectory = folder.path() / "gone"; },
       {"working folder", "gone"}},
      {"working folder is a file",
       [&](ProcessOptions& o) { o.workingDirectory = aFile; },
       {"working folder", "not a folder"}},
      {"missing input file",
       [&](ProcessOptions& o) { o.input = ProcessOptions::InputFile{folder.path() / "no-input"}; },
       {"input file", "no-input"}},
      {"output file in a missing folder",
       [&](ProcessOptions& o) {
         o.stdoutMode = ProcessOptions::Output::file;
         o.stdoutFile = folder.path() / "nowhere" / "out.txt";
       },
       {"out.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options = shell("exit 0");
    c.change(options);
    try {
      Process::run(options);
      ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
      EXPECT_EQ(error.domain(), "Process");
      EXPECT_NE(error.code(), 0);
      for (const auto& text : c.expectedTexts) {
        EXPECT_NE(error.description().find(text), std::string::npos) << error.description();
      }
    }
  }
}

TEST(Process, TimeoutStopsTheWholeGroupEvenWhenSigtermIsIgnored) {
  // The shell and its background grandchild both ignore SIGTERM and hold the output pipe open.
  ProcessOptions options = shell("trap '' TERM; sleep 300 & echo $!; wait; sleep 300");
  options.timeout = 300ms;
  options.terminationGrace = 300ms;
  ProcessResult result = Process::run(options);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(result.succeeded());
  ASSERT_TRUE(result.terminatingSignal);
  EXPECT_EQ(*result.terminatingSignal, SIGKILL);

  const pid_t grandchild = std::stoi(result.standardOutput);
  EXPECT_TRUE(waitUntilStopped(grandchild)) << "the grandchild " << grandchild << " survived";
}

TEST(Process, TimeoutEndsAChildThatHonoursSigterm) {
  // The whole run's time, and the time since the child last said something (here: since its start).
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet timeout" : "timeout");
    ProcessOptions options = shell("exec sleep 300");
    (quiet ? options.quietTimeout : options.timeout) = 100ms;
    ProcessResult result = Process::run(options);
    EXPECT_TRUE(result.timedOut);
    ASSERT_TRUE(result.terminatingSignal);
    EXPECT_EQ(*result.terminatingSignal, SIGTERM);
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
  }
}

TEST(Process, AQuietTimeoutSparesAChildThatKeepsTalking) {
  // Speaks every 20 ms, on one stream or the other, for twice the quiet time in all: the time counts
  // from what it said last.
  const auto quiet = murmelvane::testing::patience(500ms);
  ProcessOptions talking = shell(
      "i=0; while [ $i -lt $1 ]; do if [ $((i % 2)) = 0 ]; then echo $i; else echo $i >&2; fi; sleep 0.02; "
      "i=$((i+1)); done",
      {std::to_string(quiet.count() * 2 / 20)});
  talking.quietTimeout = quiet;
  EXPECT_TRUE(Process::run(talking).succeeded());
}

TEST(Process, StopRequestedFromAnotherThreadTerminatesTheChild) {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable ready;
  bool started = false;

  ProcessOptions options = shell("echo ready; sleep 300 & echo $!; wait");
  std::string seen;
  options.onStdout = [&](std::string_view chunk) {
    seen += chunk;
    if (std::count(seen.begin(), seen.end(), '\n') < 2) return;  // "ready" and the grandchild's id
    std::lock_guard lock(mutex);
    started = true;
    ready.notify_all();
  };
  std::thread canceller([&] {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return started; });
    stop.request_stop();
  });
  ProcessResult result = Process::run(options, stop.get_token());
  canceller.join();

  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.timedOut);
  EXPECT_FALSE(result.succeeded());
  ASSERT_TRUE(result.terminatingSignal);
  EXPECT_EQ(*result.terminatingSignal, SIGTERM);
  EXPECT_EQ(result.standardOutput.substr(0, 6), "ready\n");
  // Output already written is kept, and the grandchild got the SIGTERM too.
  const pid_t grandchild = std::stoi(result.standardOutput.substr(6));
  EXPECT_TRUE(waitUntilStopped(grandchild));
}

TEST(Process, StopRequestedBeforeTheStartDoesNotStartTheChild) {
  TempDir folder;
  const fs::path marker = folder.path() / "started";
  std::stop_source stop;
  stop.request_stop();
  ProcessResult result = Process::run(shell("touch \"$1\"", {marker.string()}), stop.get_token());
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.succeeded());
  EXPECT_FALSE(fs::exists(marker));
}

TEST(Process, FindsExecutablesOnTheSearchPath) {
  ScriptsOnPath scripts;
  const fs::path tool = scripts.add("murmelvane-fake-tool", "#!/bin/sh\necho from the test PATH\n");
  writeFile(scripts.folder() / "murmelvane-not-executable", "#!/bin/sh\n");
  fs::create_directory(scripts.folder() / "murmelvane-folder");

  EXPECT_EQ(Process::findExecutable("murmelvane-fake-tool"), tool);
  EXPECT_EQ(Process::findExecutable("murmelvane-not-executable"), std::nullopt);
  EXPECT_EQ(Process::findExecutable("murmelvane-folder"), std::nullopt);
  EXPECT_EQ(Process::findExecutable("sh", std::string_view("/nonexistent:/bin")), fs::path("/bin/sh"));
  EXPECT_EQ(Process::findExecutable("murmelvane-fake-tool", std::string_view("/usr/bin:/bin")), std::nullopt);
  EXPECT_EQ(Process::findExecutable(tool.string()), tool);  // a name with "/" is taken as given
  EXPECT_EQ(Process::findExecutable("./murmelvane-fake-tool", std::string_view(scripts.folder().string())),
            std::nullopt);
  EXPECT_TRUE(Process::isExecutableFile("/bin/sh"));
  EXPECT_FALSE(Process::isExecutableFile(scripts.folder()));

  ProcessOptions options;
  options.executable = "murmelvane-fake-tool";
  EXPECT_EQ(Process::run(options).standardOutput, "from the test PATH\n");

  // The child's own PATH decides when an environment is given.
  TempDir other;
  writeFile(other.path() / "murmelvane-fake-tool", "#!/bin/sh\necho from the child PATH\n");
  ::chmod((other.path() / "murmelvane-fake-tool").c_str(), 0755);
  options.environment =
      std::map<std::string, std::string>{{"PATH", other.path().string() + ":/usr/bin:/bin"}};
  EXPECT_EQ(Process::run(options).standardOutput, "from the child PATH\n");
}

TEST(Process, ChildInheritsNoDescriptorsButItsStreams) {
  // Descriptors this test process itself inherited without close-on-exec may legitimately reach the child.
  std::set<std::string> inherited;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) inherited.insert(entry.path().filename().string());
  }
  TempDir folder;
  ProcessOptions options = shell("ls /proc/$$/fd");
  options.input = std::string("data");
  options.stderrMode = ProcessOptions::Output::file;
  options.stderrFile = folder.path() / "err.txt";
  ProcessResult result = Process::run(options);
  std::istringstream lines(result.standardOutput);
  for (std::string fd; std::getline(lines, fd);) {
    if (fd == "0" || fd == "1" || fd == "2") continue;
    EXPECT_TRUE(inherited.count(fd)) << "descriptor " << fd << " leaked into the child";
  }
}
