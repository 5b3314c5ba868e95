// Agent readiness checks.
#include "core/agents/AgentReadiness.h"

#include "core/agents/ClaudeCodeExec.h"
#include "platform/Text.h"

namespace murmelvane {

namespace {

std::string firstLine(const std::string& text) {
  const auto lines = platform::Text::splitLines(text);
  return lines.empty() ? std::string() : platform::Text::trim(lines.front());
}

// The status /usr/bin/env ends with when the program it was asked to start is nowhere on the PATH.
constexpr int notOnPathStatus = 127;

// The version probe: the first line of a run that exited 0, else the message of why not. A program
// that is not installed is named as such, not by the words of the program that looked for it.
template <typename Result>
bool probeVersion(Result& result, const AgentReadiness::Run& run, const char* notFound,
                  const char* notInstalled) {
  CodexProcessResult version;
  try {
    version = run({"--version"});
  } catch (const std::exception& error) {
    result.message = error.what();
    return false;
  }
  const std::string output = version.combinedOutput();
  if (version.status == notOnPathStatus && result.executablePath.ends_with(" from PATH")) {
    result.message = notInstalled;
    return false;
  }
  if (version.status != 0) {
    result.message = output.empty() ? notFound : output;
    return false;
  }
  result.version = firstLine(output);
  return true;
}

}  // namespace

CodexVerificationResult AgentReadiness::codex(const std::string& executablePath, const Run& run) {
  CodexVerificationResult result;
  result.executablePath = executablePath;
  if (!probeVersion(result, run, "Codex CLI was not found or could not run.",
                    "Codex CLI is not installed: no codex program was found on this computer.")) {
    return result;
  }
  CodexProcessResult login;
  try {
    login = run({"login", "status"});
  } catch (const std::exception& error) {
    result.version.reset();
    result.message = error.what();
    return result;
  }
  const std::string output = login.combinedOutput();
  if (!output.empty()) result.loginStatus = output;
  result.loginKind = CodexExec::loginKind(output);
  result.isReady = CodexExec::isLoggedIn(login.status, output);
  result.message = result.isReady ? "Codex is ready." : "Codex CLI is installed, but login is not ready.";
  return result;
}

ClaudeVerificationResult AgentReadiness::claude(const std::string& executablePath, const Run& run,
                                                const std::map<std::string, std::string>& environment) {
  ClaudeVerificationResult result;
  result.executablePath = executablePath;
  if (!probeVersion(result, run, "Claude Code CLI was not found or could not run.",
                    "Claude Code CLI is not installed: no claude program was found on this computer.")) {
    return result;
  }
  if (auto issue = ClaudeCodeExec::billingEnvironmentIssue(environment)) {
    result.message = std::move(*issue);
    return result;
  }
  CodexProcessResult auth;
  try {
    auth = run({"auth", "status"});
  } catch (const std::exception& error) {
    result.version.reset();
    result.message = error.what();
    return result;
  }
  const std::string output = auth.combinedOutput();
  if (auth.status == 0) {
    const auto readiness = ClaudeCodeExec::authReadiness(output);
    result.isReady = readiness.isReady;
    result.loginStatus = readiness.loginStatus;
    result.message = readiness.message;
  } else if (!output.empty()) {
    result.loginStatus = output;
    result.message = output;
  } else {
    result.message = "Claude Code auth status failed.";
  }
  return result;
}

}  // namespace murmelvane
