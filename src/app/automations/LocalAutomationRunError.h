// Why an automation run did not end with a script exiting 0.
#pragma once

#include <optional>
#include <string>

#include "platform/Error.h"

namespace murmelvane::app {

class LocalAutomationRunError : public Error {
 public:
  static constexpr const char* errorDomain = "LocalAutomationRunner";
  enum class Case { missingScript = 1, unsupportedScript, launchFailed, timedOut, failed };

  static LocalAutomationRunError missingScript(const std::string& path);
  static LocalAutomationRunError unsupportedScript(const std::string& path);
  static LocalAutomationRunError launchFailed(const std::string& path, const std::string& reason);
  static LocalAutomationRunError timedOut(const std::string& path, long long seconds);
  static LocalAutomationRunError failed(const std::string& path, int exitCode, std::string standardOutput,
                                        std::string standardError);

  Case which() const { return case_; }
  // The short text a run record keeps.
  const std::string& historyMessage() const { return historyMessage_; }
  // The exit status of a failed run.
  std::optional<int> exitCode() const { return exitCode_; }
  // A failed run's output when not empty; nullopt in every other case.
  std::optional<std::string> capturedStdout() const;
  std::optional<std::string> capturedStderr() const;

 private:
  LocalAutomationRunError(Case which, std::string description, std::string historyMessage);
  Case case_;
  std::string historyMessage_;
  std::optional<int> exitCode_;
  std::string standardOutput_;
  std::string standardError_;
};

}  // namespace murmelvane::app
