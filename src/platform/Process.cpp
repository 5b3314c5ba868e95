// Child processes through posix_spawn: pipes drained with poll(), stdin fed alongside, group kill on stop.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

extern char** environ;

namespace murmelvane::platform {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

ProcessError processError(int code, const std::string& description) {
  return ProcessError(code, description);
}

// posix_spawn's dup2 actions must not meet a source descriptor that is itself 0, 1 or 2 (possible when
// this process runs with a standard stream closed): move such descriptors out of the way first.
Fd aboveStandardStreams(Fd fd) {
  if (fd.get() > 2) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0)
    throw processError(errno, std::string("Could not prepare the child's streams: ") + std::strerror(errno));
  return Fd(moved);
}

struct Pipe {
  Fd read, write;
};

Pipe makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw processError(errno, std::string("Could not create a pipe for the child: ") + std::strerror(errno));
  }
  return {aboveStandardStreams(Fd(fds[0])), aboveStandardStreams(Fd(fds[1]))};
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Fd openOrThrow(const fs::path& path, int flags, mode_t mode, const char* what) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) {
    int error = errno;
    throw processError(
        error, std::string("Could not open the ") + what + " " + path.string() + ": " + std::strerror(error));
  }
  return aboveStandardStreams(Fd(fd));
}

Fd openNullDevice(int flags) {
  return openOrThrow("/dev/null", flags, 0, "null device");
}

std::optional<std::string> variable(const std::optional<std::map<std::string, std::string>>& environment,
                                    const std::string& name) {
  if (environment) {
    auto it = environment->find(name);
    if (it == environment->end()) return std::nullopt;
    return it->second;
  }
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

fs::path resolveExecutable(const ProcessOptions& options) {
  const std::string name = options.executable.string();
  if (name.empty()) throw processError(ENOENT, "Could not start a child process: no executable was given.");
  if (name.find('/') != std::string::npos) {
    // Relative to this process's folder, not the child's working folder.
    return fs::absolute(options.executable);
  }
  std::optional<std::string> searchPath = variable(options.environment, "PATH");
  if (!searchPath && options.environment) {
    const char* own = std::getenv("PATH");
    if (own) searchPath = own;
  }
  auto found = Process::findExecutable(name, searchPath ? std::optional<std::string_view>(*searchPath)
                                                        : std::optional<std::string_view>("/usr/bin:/bin"));
  if (!found) {
    throw processError(ENOENT, "Could not start " + name + ": no executable named \"" + name +
                                   "\" was found in PATH (" + searchPath.value_or("") + ").");
  }
  return *found;
}

std::string spawnFailure(const fs::path& executable, int error) {
  const std::string start = "Could not start " + executable.string() + ": ";
  switch (error) {
    case ENOENT:
      return start + "the file does not exist.";
    case EACCES:
    case EPERM:
      return start +
             "permission denied (the file is not executable or a folder on its path is not searchable).";
    case ENOEXEC:
      return start + "the file is not in an executable format (a script needs a \"#!\" line).";
    case ENOTDIR:
      return start + "a component of the path is not a folder.";
    case EISDIR:
      return start + "it is a folder.";
    default:
      return start + std::strerror(error) + ".";
  }
}

void checkWorkingDirectory(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    int error = errno;
    throw processError(error, "Could not start the child process in the working folder " + folder.string() +
                                  ": " + std::strerror(error) + ".");
  }
  if (!S_ISDIR(info.st_mode)) {
    throw processError(ENOTDIR, "Could not start the child process in the working folder " + folder.string() +
                                    ": it is not a folder.");
  }
}

// Spawn attributes and file actions, destroyed on every path out.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// While writing to the child's stdin this thread blocks SIGPIPE, so that a child that closes its
// input early gives EPIPE instead of ending this program. A SIGPIPE raised by our own writes is
// consumed before the old mask comes back.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old_);
  }
  ~SigpipeGuard() {
    if (raised_ && !wasPending_) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void noteRaised() { raised_ = true; }

 private:
  sigset_t old_{};
  bool wasPending_ = false;
  bool raised_ = false;
};

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

// Whether any process of the group still runs. Zombies count as gone: an orphan that died waits
// for init to reap it, which some inits do only now and then.
bool groupHasMembers(pid_t group) {
  if (::kill(-group, 0) != 0 && errno != EPERM) return false;
  std::error_code error;
  fs::directory_iterator processes("/proc", error);
  if (error) return true;
  for (const auto& entry : processes) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    try {
      line = RegularFile::read(entry.path() / "stat", RegularFile::Links::refuse, 64 * 1024);
    } catch (const RegularFileError&) {
      continue;
    }
    line = line.substr(0, line.find('\n'));
    // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses, so parse after the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long parent = 0, processGroup = 0;
    if (!(fields >> state >> parent >> processGroup)) continue;
    if (processGroup == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

ProcessResult Process::run(const ProcessOptions& options, std::stop_token stop) {
  ThreadChecks::assertMayBlock("Child process");
  ProcessResult result;
  if (stop.stop_requested()) {
    result.cancelled = true;
    return result;
  }

  const fs::path executable = resolveExecutable(options);
  if (options.workingDirectory) checkWorkingDirectory(*options.workingDirectory);
  if (options.stdoutMode == ProcessOptions::Output::mergeIntoStdout) {
    throw processError(EINVAL, "Standard output cannot be merged into itself.");
  }

  // The child's ends of its three streams, and our ends of the pipes.
  Fd childIn, childOut, childErr;
  Fd inputWrite, outputRead, errorRead;
  std::string_view pendingInput;

  if (const auto* data = std::get_if<std::string>(&options.input)) {
    Pipe pipe = makePipe();
    childIn = std::move(pipe.read);
    inputWrite = std::move(pipe.write);
    setNonBlocking(inputWrite.get());
    pendingInput = *data;
  } else if (const auto* file = std::get_if<ProcessOptions::InputFile>(&options.input)) {
    childIn = openOrThrow(file->path, O_RDONLY, 0, "input file");
  } else {
    childIn = openNullDevice(O_RDONLY);
  }

  auto openOutput = [&](ProcessOptions::Output mode, const fs::path& file, Fd& childEnd, Fd& ourEnd,
                        const char* what) {
    switch (mode) {
      case ProcessOptions::Output::pipe: {
        Pipe pipe = makePipe();
        childEnd = std::move(pipe.write);
        ourEnd = std::move(pipe.read);
        setNonBlocking(ourEnd.get());
        break;
      }
      case ProcessOptions::Output::file:
        // Never through a link, never onto a FIFO or a device: only the regular file asked for.
        try {
          childEnd = aboveStandardStreams(
              Fd(RegularFile::openForWriting(file, RegularFile::Write::truncateOrCreate, 0600).release()));
        } catch (const RegularFileError& error) {
          throw processError(error.code(), std::string("Could not open the ") + what + ". " + error.description());
        }
        break;
      case ProcessOptions::Output::discard:
        childEnd = openNullDevice(O_WRONLY);
        break;
      case ProcessOptions::Output::mergeIntoStdout:
        break;
    }
  };
  openOutput(options.stdoutMode, options.stdoutFile, childOut, outputRead, "output file");
  const bool mergeErrors = options.stderrMode == ProcessOptions::Output::mergeIntoStdout;
  if (!mergeErrors)
    openOutput(options.stderrMode, options.stderrFile, childErr, errorRead, "error output file");

  // Arguments and environment as C arrays.
  std::vector<std::string> argumentStrings;
  argumentStrings.push_back(options.executable.string());
  argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argumentStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentStrings;
  std::vector<char*> envp;
  char** childEnvironment = environ;
  if (options.environment) {
    for (const auto& [name, value] : *options.environment) environmentStrings.push_back(name + "=" + value);
    for (auto& entry : environmentStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    childEnvironment = envp.data();
  }

  SpawnSetup setup;
  // Own process group (so the whole tree can be stopped), no inherited signal mask, default dispositions.
  sigset_t noSignals, allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  sigdelset(&allSignals, SIGKILL);
  sigdelset(&allSignals, SIGSTOP);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
  posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);

  posix_spawn_file_actions_adddup2(&setup.actions, childIn.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, childOut.get(), STDOUT_FILENO);
  if (mergeErrors) {
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, childErr.get(), STDERR_FILENO);
  }
  if (options.workingDirectory) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory->c_str());
  }

  // glibc's posix_spawn reports a failed exec or file action through its return value.
  pid_t pid = -1;
  int spawnError = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                 childEnvironment);
  if (spawnError != 0) {
    if (options.workingDirectory && (spawnError == ENOENT || spawnError == ENOTDIR || spawnError == EACCES) &&
        ::access(executable.c_str(), X_OK) == 0) {
      throw processError(spawnError, "Could not start " + executable.string() + " in the working folder " +
                                         options.workingDirectory->string() + ": " +
                                         std::strerror(spawnError) + ".");
    }
    throw processError(spawnError, spawnFailure(executable, spawnError));
  }
  childIn.reset();
  childOut.reset();
  childErr.reset();

  // Wakes the poll loop when a stop is requested from another thread.
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::stop_callback onStop(stop, [&wake] {
    if (wake.valid()) {
      const uint64_t one = 1;
      [[maybe_unused]] auto written = ::write(wake.get(), &one, sizeof one);
    }
  });
  Fd pidFd(openPidFd(pid));

  SigpipeGuard sigpipeGuard;
  const auto started = Clock::now();
  auto lastOutput = started;
  std::optional<Clock::time_point> killAt;  // set once SIGTERM went to the group
  bool killed = false;
  bool reaped = false;
  int waitStatus = 0;
  std::vector<char> buffer(64 * 1024);

  auto beginTermination = [&] {
    if (killAt) return;
    ::kill(-pid, SIGTERM);
    killAt = Clock::now() + options.terminationGrace;
  };
  auto tryReap = [&] {
    if (reaped) return;
    pid_t done;
    do {
      done = ::waitpid(pid, &waitStatus, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid || (done < 0 && errno == ECHILD)) reaped = true;
  };
  // Reads what is available; closes the descriptor at end of file.
  auto drain = [&](Fd& fd, std::string& collected, const std::function<void(std::string_view)>& callback) {
    while (fd.valid()) {
      ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
      if (count > 0) {
        lastOutput = Clock::now();
        std::string_view chunk(buffer.data(), static_cast<size_t>(count));
        if (!options.keepAtMost) {
          collected.append(chunk);
        } else if (collected.size() < *options.keepAtMost) {
          collected.append(chunk.substr(0, *options.keepAtMost - collected.size()));
        }
        if (callback) callback(chunk);
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      fd.reset();  // end of file or a read error
    }
  };
  auto feed = [&] {
    while (inputWrite.valid() && !pendingInput.empty()) {
      ssize_t count =
          ::write(inputWrite.get(), pendingInput.data(), std::min<size_t>(pendingInput.size(), 1 << 16));
      if (count > 0) {
        pendingInput.remove_prefix(static_cast<size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (count < 0 && errno == EPIPE) sigpipeGuard.noteRaised();
      inputWrite.reset();  // the child closed its input: the rest is dropped
      return;
    }
    if (pendingInput.empty()) inputWrite.reset();
  };
  feed();

  while (true) {
    if (!reaped) tryReap();
    const bool streamsOpen = outputRead.valid() || errorRead.valid();
    if (reaped && !streamsOpen) break;
    if (reaped && killed) {
      // The child is gone and the group was killed; whatever still holds the pipes has left the
      // group. Take what is buffered and stop waiting.
      drain(outputRead, result.standardOutput, options.onStdout);
      drain(errorRead, result.standardError, options.onStderr);
      break;
    }

    const auto now = Clock::now();
    if (!killAt) {
      if (stop.stop_requested()) {
        result.cancelled = true;
        beginTermination();
      } else if ((options.timeout && now - started >= *options.timeout) ||
                 (options.quietTimeout && now - lastOutput >= *options.quietTimeout)) {
        result.timedOut = true;
        beginTermination();
      }
    }
    if (killAt && !killed && Clock::now() >= *killAt) {
      ::kill(-pid, SIGKILL);
      killed = true;
      continue;
    }

    // How long poll may sleep.
    std::optional<Clock::time_point> nextEvent;
    if (killAt && !killed) {
      nextEvent = *killAt;
    } else if (!killAt) {
      if (options.timeout) nextEvent = started + *options.timeout;
      if (options.quietTimeout)
        nextEvent =
            std::min(nextEvent.value_or(Clock::time_point::max()), lastOutput + *options.quietTimeout);
    }
    int waitMs = -1;
    if (nextEvent) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*nextEvent - Clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    if (!wake.valid()) {
      waitMs = waitMs < 0 ? 50 : std::min(waitMs, 50);  // no eventfd: look for a stop now and then
    }
    if (!pidFd.valid() && !reaped) {
      waitMs = waitMs < 0 ? 20 : std::min(waitMs, 20);  // no pidfd: poll for the exit
    }

    std::vector<pollfd> fds;
    auto watch = [&fds](const Fd& fd, short events) {
      if (fd.valid()) fds.push_back({fd.get(), events, 0});
    };
    watch(outputRead, POLLIN);
    watch(errorRead, POLLIN);
    watch(inputWrite, POLLOUT);
    watch(wake, POLLIN);
    if (!reaped) watch(pidFd, POLLIN);

    int ready = ::poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno != EINTR) {
      // Not expected; avoid spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    drain(outputRead, result.standardOutput, options.onStdout);
    drain(errorRead, result.standardError, options.onStderr);
    feed();
    if (wake.valid()) {
      uint64_t value;
      [[maybe_unused]] auto count = ::read(wake.get(), &value, sizeof value);
    }
  }

  // After a stop, make sure members of the group that ignored SIGTERM do not outlive the grace time.
  if (killAt && !killed) {
    while (groupHasMembers(pid) && Clock::now() < *killAt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (groupHasMembers(pid)) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
  }
  // SIGKILL takes effect asynchronously: wait (bounded) until the group's members are really gone,
  // so a caller that goes on to upload or delete what they worked on never races a dying child.
  if (killed) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (groupHasMembers(pid) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!reaped) {
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
  }

  if (WIFEXITED(waitStatus)) {
    result.exitStatus = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    result.terminatingSignal = WTERMSIG(waitStatus);
    result.exitStatus = 128 + WTERMSIG(waitStatus);
  }
  return result;
}

bool Process::isExecutableFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> Process::findExecutable(std::string_view name,
                                                std::optional<std::string_view> searchPath) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    fs::path path(name);
    return isExecutableFile(path) ? std::optional<fs::path>(path) : std::nullopt;
  }
  std::string own;
  if (!searchPath) {
    const char* value = std::getenv("PATH");
    own = value ? value : "/usr/bin:/bin";
    searchPath = own;
  }
  std::string_view rest = *searchPath;
  while (true) {
    const size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty entry means the current folder, as execvp reads it.
    fs::path candidate =
        entry.empty() ? fs::current_path() / fs::path(name) : fs::path(entry) / fs::path(name);
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::map<std::string, std::string> Process::currentEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

ProcessResult Process::runForText(const ProcessOptions& options, std::stop_token stop) {
  ProcessResult result = run(options, stop);
  auto readBack = [](const fs::path& path) {
    return RegularFile::tryRead(path, RegularFile::Links::refuse, RegularFile::textLimit).value_or(std::string());
  };
  if (options.stdoutMode == ProcessOptions::Output::file)
    result.standardOutput = readBack(options.stdoutFile);
  if (options.stderrMode == ProcessOptions::Output::file) result.standardError = readBack(options.stderrFile);
  result.standardOutput = utf8OrEmpty(std::move(result.standardOutput));
  result.standardError = utf8OrEmpty(std::move(result.standardError));
  return result;
}

std::optional<ProcessResult> Process::tryRunForText(const ProcessOptions& options, std::stop_token stop) {
  try {
    return runForText(options, stop);
  } catch (const ProcessError&) {
    return std::nullopt;
  }
}

std::string Process::utf8OrEmpty(std::string bytes) {
  return Text::isValidUtf8(bytes) ? std::move(bytes) : std::string();
}

std::string Process::combinedOutput(std::string_view standardOutput, std::string_view standardError) {
  const std::string out = Text::trim(standardOutput);
  const std::string err = Text::trim(standardError);
  if (out.empty()) return Log::redact(err);
  if (err.empty()) return Log::redact(out);
  return Log::redact(out + "\n" + err);
}

std::string ProcessResult::combinedOutput() const {
  return Process::combinedOutput(standardOutput, standardError);
}

}  // namespace murmelvane::platform
