// The user's alarm hook: a shell command run for every raised, escalated or cleared recording
// alarm and for the alarm test, one run at a time on its own queue.
//
// The command's contract: it runs under the user's login shell (/bin/sh when there is none) as
// `-c COMMAND murmelvane-alarm KIND CODE SEVERITY DETAIL DATE SESSION_DIR`, so the alarm's facts are
// only ever positional arguments, never part of the command text; the same facts and the title are
// in MURMELVANE_ALARM_KIND, _CODE, _SEVERITY, _TITLE, _DETAIL, _DATE and MURMELVANE_SESSION_DIR. The
// inherited PATH is passed on unchanged. Standard input is /dev/null; standard output and standard
// error share one pipe of which the first 2048 bytes are kept. After the time limit the command's
// whole process group is asked to terminate, and killed 2 s later.
//
// The output may carry whatever the command prints (a messaging bot's URL with its token, say), so
// it never reaches a log or a session file: those get the exit status or "timed out" only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "platform/Dates.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class RecordingAlarmHook {
 public:
  static constexpr const char* enabledKey = PreferenceKeys::recordingAlarmHookEnabled;
  static constexpr const char* commandKey = PreferenceKeys::recordingAlarmHookCommand;
  static constexpr double defaultTimeout = 30;
  static constexpr std::size_t outputLimit = 2048;
  static constexpr const char* queueName = "murmelvane.recording-alarm.hook";

  struct Invocation {
    std::string kind;      // "raised", "cleared" or "test"
    std::string code;      // the code's stored name, or "test"
    std::string severity;  // "warning" or "critical"; empty for a clear
    std::string title;
    std::string detail;
    platform::TimePoint date;
    std::string sessionPath;  // empty when no recording is supervised
    bool operator==(const Invocation&) const = default;
  };

  struct Result {
    std::optional<int> exitCode;  // none when it could not start or did not end
    bool timedOut = false;
    std::string output;  // the first 2048 bytes, decoded lossily and trimmed
    std::optional<std::string> launchError;
    bool failed() const { return launchError || timedOut || !exitCode || *exitCode != 0; }
    // "could not start: …", "timed out" or "exit N": what logs and the capture-event log keep.
    std::string summary() const;
    // The summary with ": " and the output after it when there is output, for the user's own
    // screen; known secrets are redacted.
    std::string summaryWithOutput() const;
    bool operator==(const Result&) const = default;
  };

  // The preferences are read at every run; the timeout is in seconds.
  explicit RecordingAlarmHook(platform::Preferences& preferences, double timeout = defaultTimeout);

  // The trimmed command when the hook is turned on and the command is not blank.
  std::optional<std::string> configuredCommand() const;
  // Returns at once; the run and then the completion happen on the hook's queue.
  void run(const std::string& command, const Invocation& invocation,
           std::function<void(const Result&)> completion = nullptr);
  // Waits until every run submitted so far has ended (for tests and shutdown).
  void waitForPendingRuns();

  // Runs the command and waits for it (at most the timeout plus the grace).
  static Result execute(const std::string& command, const Invocation& invocation, double timeout);
  // The hook's environment: `inherited` as the user's own commands get it (without secrets), and
  // the alarm's variables.
  static std::map<std::string, std::string> environment(const Invocation& invocation,
                                                        const std::map<std::string, std::string>& inherited);
  static std::vector<std::string> arguments(const std::string& command, const Invocation& invocation);
  // ISO 8601 in UTC with milliseconds, as in the arguments and MURMELVANE_ALARM_DATE.
  static std::string dateText(platform::TimePoint date);

  double timeout() const { return timeout_; }

 private:
  platform::Preferences& preferences_;
  double timeout_;
  platform::SerialQueue queue_{queueName};
};

}  // namespace murmelvane::app
