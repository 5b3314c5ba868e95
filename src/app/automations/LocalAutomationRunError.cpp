// The automation run errors and their texts.
#include "app/automations/LocalAutomationRunError.h"

#include "platform/Text.h"

namespace murmelvane::app {

using platform::Text;

LocalAutomationRunError::LocalAutomationRunError(Case which, std::string description,
                                                 std::string historyMessage)
    : Error(errorDomain, static_cast<int>(which), std::move(description)),
      case_(which),
      historyMessage_(std::move(historyMessage)) {}

LocalAutomationRunError LocalAutomationRunError::missingScript(const std::string& path) {
  return {Case::missingScript, "Automation script does not exist: " + path, "Script file was missing."};
}

LocalAutomationRunError LocalAutomationRunError::unsupportedScript(const std::string& path) {
  return {Case::unsupportedScript,
          "Automation script must be a .sh, .zsh, .command, or executable file: " + path,
          "Script file type is not supported."};
}

LocalAutomationRunError LocalAutomationRunError::launchFailed(const std::string&, const std::string& reason) {
  return {Case::launchFailed, "Automation could not start: " + reason, "Script could not start: " + reason};
}

LocalAutomationRunError LocalAutomationRunError::timedOut(const std::string& path, long long seconds) {
  return {Case::timedOut, "Automation timed out after " + std::to_string(seconds) + "s: " + path,
          "Script timed out after " + std::to_string(seconds) + "s."};
}

LocalAutomationRunError LocalAutomationRunError::failed(const std::string& path, int exitCode,
                                                        std::string standardOutput,
                                                        std::string standardError) {
  std::vector<std::string> parts;
  for (const auto* output : {&standardOutput, &standardError}) {
    std::string trimmed = Text::trim(*output);
    if (!trimmed.empty()) parts.push_back(std::move(trimmed));
  }
  const std::string joined = Text::join(parts, "\n");
  LocalAutomationRunError error(Case::failed,
                                "Automation failed with exit code " + std::to_string(exitCode) + ": " + path +
                                    "." + (joined.empty() ? std::string() : " Output: " + joined),
                                "Script exited with code " + std::to_string(exitCode) + ".");
  error.exitCode_ = exitCode;
  error.standardOutput_ = std::move(standardOutput);
  error.standardError_ = std::move(standardError);
  return error;
}

std::optional<std::string> LocalAutomationRunError::capturedStdout() const {
  if (case_ != Case::failed || standardOutput_.empty()) return std::nullopt;
  return standardOutput_;
}

std::optional<std::string> LocalAutomationRunError::capturedStderr() const {
  if (case_ != Case::failed || standardError_.empty()) return std::nullopt;
  return standardError_;
}

}  // namespace murmelvane::app
