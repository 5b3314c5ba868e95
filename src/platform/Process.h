// Child processes: posix_spawn with an argument vector (never a shell string built from data),
// explicit environment and working folder, pipes drained without deadlock, an own process group,
// and timeout or cancellation that sends SIGTERM and then SIGKILL to the whole group.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

struct ProcessOptions {
  // A path, or a bare name looked up in PATH (the child's PATH when `environment` sets one).
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // argv[1...]
  // nullopt inherits this process's environment.
  std::optional<std::map<std::string, std::string>> environment;
  std::optional<std::filesystem::path> workingDirectory;

  struct NullInput {};
  struct InputFile {
    std::filesystem::path path;
  };
  // Standard input: /dev/null, these bytes, or a file.
  std::variant<NullInput, std::string, InputFile> input = NullInput{};

  enum class Output { pipe, discard, file, mergeIntoStdout };
  Output stdoutMode = Output::pipe;  // mergeIntoStdout is for stderr only (ProcessError otherwise)
  Output stderrMode = Output::pipe;
  std::filesystem::path stdoutFile;  // used when the mode is file (created 0600, truncated)
  std::filesystem::path stderrFile;
  // Called on the waiting thread with each chunk as it arrives (in addition to collecting it).
  std::function<void(std::string_view)> onStdout;
  std::function<void(std::string_view)> onStderr;
  // Keeps at most this many bytes of each piped output; the rest is still read (and passed to the
  // callbacks) but dropped, so a child that writes without end cannot fill memory.
  std::optional<std::size_t> keepAtMost;

  std::optional<std::chrono::milliseconds> timeout;
  // No output on either stream for this long is a timeout too: for a child that speaks as it works,
  // so that one that hangs is ended however long its work may take.
  std::optional<std::chrono::milliseconds> quietTimeout;
  // Time between SIGTERM and SIGKILL when stopping the group.
  std::chrono::milliseconds terminationGrace{2000};
};

struct ProcessResult {
  int exitStatus = 0;  // exit code; 128 + signal when killed by a signal
  std::optional<int> terminatingSignal;
  bool timedOut = false;
  bool cancelled = false;
  std::string standardOutput;  // pipe (or merged) output
  std::string standardError;
  bool succeeded() const { return !terminatingSignal && exitStatus == 0 && !timedOut && !cancelled; }
  // The text a failure message shows: Process::combinedOutput of both outputs.
  std::string combinedOutput() const;
};

// Codes are errno values.
class ProcessError : public Error {
 public:
  static constexpr const char* domainName = "Process";
  ProcessError(int code, std::string description) : Error(domainName, code, std::move(description)) {}
};

struct Process {
  // Runs to completion: until the child has exited and its output pipes are closed (a background
  // grandchild that keeps them open is waited for too, up to the timeout). Throws ProcessError when
  // the child cannot be started (missing executable, not executable, bad working folder, an input or
  // output file that cannot be opened); the description names the reason.
  // A stop request before the start returns a cancelled result (exit status 0, no signal) without
  // starting the child. On a timeout or stop the group gets SIGTERM, and SIGKILL after
  // terminationGrace when any member still runs; output written until then is kept.
  // Blocks SIGPIPE on the calling thread while it runs, so a child that closes its input early
  // cannot end this program.
  static ProcessResult run(const ProcessOptions& options, std::stop_token stop = {});

  // run(), keeping the outputs as text: an output that is not valid UTF-8 is given as empty, so a
  // reply in another encoding is never half-decoded. An output sent to a file (Output::file) is
  // read back from it the same way (empty when it cannot be read); the file stays.
  static ProcessResult runForText(const ProcessOptions& options, std::stop_token stop = {});
  // runForText() for a caller to whom a program that cannot be started only means "no answer":
  // nullopt instead of the ProcessError.
  static std::optional<ProcessResult> tryRunForText(const ProcessOptions& options, std::stop_token stop = {});
  // The bytes when they are valid UTF-8, else the empty text.
  static std::string utf8OrEmpty(std::string bytes);
  // Both outputs trimmed of white space and line breaks, the empty ones dropped, the rest joined by
  // one line feed, standard output first; known secrets redacted (Log::redact), since the result
  // is shown or logged.
  static std::string combinedOutput(std::string_view standardOutput, std::string_view standardError);

  // The first executable regular file named `name` in the colon-separated search path
  // (this process's PATH when nullopt). A name with a "/" is checked as given.
  static std::optional<std::filesystem::path> findExecutable(
      std::string_view name, std::optional<std::string_view> searchPath = std::nullopt);
  static bool isExecutableFile(const std::filesystem::path& path);
  // This process's environment as a map.
  static std::map<std::string, std::string> currentEnvironment();
};

}  // namespace murmelvane::platform
