// Running the user's alarm hook.
#include "app/alarms/RecordingAlarmHook.h"

#include <chrono>

#include "platform/ChildEnvironment.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/UserShell.h"

namespace murmelvane::app {

namespace {

const platform::Log& alarmHookLog() {
  static const platform::Log instance("RecordingAlarmHook", "RecordingAlarmHook");
  return instance;
}

}  // namespace

std::string RecordingAlarmHook::Result::summary() const {
  if (launchError) return "could not start: " + *launchError;
  if (timedOut) return "timed out";
  return "exit " + (exitCode ? std::to_string(*exitCode) : std::string("?"));
}

std::string RecordingAlarmHook::Result::summaryWithOutput() const {
  if (launchError || timedOut || output.empty()) return summary();
  return summary() + ": " + platform::Log::redact(output);
}

RecordingAlarmHook::RecordingAlarmHook(platform::Preferences& preferences, double timeout)
    : preferences_(preferences), timeout_(timeout) {}

std::optional<std::string> RecordingAlarmHook::configuredCommand() const {
  if (preferences_.boolValue(enabledKey) != true) return std::nullopt;
  const auto command = preferences_.stringValue(commandKey);
  if (!command) return std::nullopt;
  std::string trimmed = platform::Text::trim(*command);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void RecordingAlarmHook::run(const std::string& command, const Invocation& invocation,
                             std::function<void(const Result&)> completion) {
  queue_.async([command, invocation, completion = std::move(completion), timeout = timeout_] {
    const Result result = execute(command, invocation, timeout);
    if (result.failed()) {
      alarmHookLog().error("Alarm hook for " + invocation.kind + " " + invocation.code +
                  " failed: " + result.summary());
    } else {
      alarmHookLog().info("Alarm hook ran for " + invocation.kind + " " + invocation.code);
    }
    if (completion) completion(result);
  });
}

void RecordingAlarmHook::waitForPendingRuns() {
  queue_.sync([] {});
}

std::string RecordingAlarmHook::dateText(platform::TimePoint date) {
  return platform::Dates::iso8601(date, true);
}

std::map<std::string, std::string> RecordingAlarmHook::environment(const Invocation& invocation,
                                                                   const std::map<std::string, std::string>& inherited) {
  auto base = platform::ChildEnvironment::of(platform::ChildEnvironment::Kind::userCommand, inherited);
  // The inherited search path stays as it is: putting folders any user process may write to in
  // front of it would let them shadow the commands the hook calls.
  if (!base.contains("PATH")) base["PATH"] = "/usr/bin:/bin:/usr/sbin:/sbin";
  base["MURMELVANE_ALARM_KIND"] = invocation.kind;
  base["MURMELVANE_ALARM_CODE"] = invocation.code;
  base["MURMELVANE_ALARM_SEVERITY"] = invocation.severity;
  base["MURMELVANE_ALARM_TITLE"] = invocation.title;
  base["MURMELVANE_ALARM_DETAIL"] = invocation.detail;
  base["MURMELVANE_ALARM_DATE"] = dateText(invocation.date);
  base["MURMELVANE_SESSION_DIR"] = invocation.sessionPath;
  return base;
}

std::vector<std::string> RecordingAlarmHook::arguments(const std::string& command,
                                                       const Invocation& invocation) {
  return {"-c",
          command,
          "murmelvane-alarm",
          invocation.kind,
          invocation.code,
          invocation.severity,
          invocation.detail,
          dateText(invocation.date),
          invocation.sessionPath};
}

RecordingAlarmHook::Result RecordingAlarmHook::execute(const std::string& command,
                                                       const Invocation& invocation, double timeout) {
  platform::ProcessOptions options;
  options.executable = platform::UserShell::path();
  options.arguments = arguments(command, invocation);
  options.environment = environment(invocation, platform::Process::currentEnvironment());
  options.stdoutMode = platform::ProcessOptions::Output::pipe;
  options.stderrMode = platform::ProcessOptions::Output::mergeIntoStdout;
  options.keepAtMost = outputLimit;
  options.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout * 1000));
  options.terminationGrace = std::chrono::milliseconds(2000);
  Result result;
  try {
    const platform::ProcessResult run = platform::Process::run(options);
    result.timedOut = run.timedOut;
    result.exitCode = run.exitStatus;
    result.output = platform::Text::trim(platform::Text::sanitizeUtf8(run.standardOutput));
  } catch (const Error& error) {
    result.launchError = error.description();
  }
  return result;
}

}  // namespace murmelvane::app
