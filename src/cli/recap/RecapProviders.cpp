// The Codex, Claude Code and Antigravity providers of the recap command.
#include "cli/recap/RecapProviders.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/Output.h"
#include "cli/recap/RecapOutput.h"
#include "cli/recap/RecapSettings.h"
#include "cli/recap/SummarizeError.h"
#include "core/agents/AgentReadiness.h"
#include "core/agents/ClaudeCodeExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

std::string withFullStop(std::string message) {
  if (!message.ends_with(".")) message += ".";
  return message;
}

// A yellow human line, or with --json the event on standard error.
void warn(bool json, const Json& event, const std::string& message) {
  if (json) {
    RecapOutput::logStderr(event);
  } else {
    RecapOutput::printLine("  " + Style::yellow() + message + Style::reset());
  }
}

std::optional<std::string> readFileIfPresent(const fs::path& path) {
  try {
    return platform::AtomicFile::read(path, platform::RegularFile::Links::follow);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// MARK: Codex

CodexProcessResult CodexProvider::runCodexProcess(const std::vector<std::string>& arguments,
                                                  const std::optional<std::string>& standardInput,
                                                  const std::optional<fs::path>& workingDirectory) const {
  return ToolAgents::run(AgentKind::codex, ToolAgents::invocation(AgentKind::codex, options_.codexPath),
                         arguments, standardInput, workingDirectory);
}

CodexVerificationResult CodexProvider::verifyCodexCLI() const {
  const auto executable = ToolAgents::invocation(AgentKind::codex, options_.codexPath);
  return AgentReadiness::codex(executable.displayPath(), [&](const std::vector<std::string>& arguments) {
    return ToolAgents::run(AgentKind::codex, executable, arguments, std::nullopt, std::nullopt);
  });
}

void CodexProvider::printCodexSetupMessage(const CodexVerificationResult& status, bool isFallback) const {
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "codex_unavailable"},
                                {"fallback", isFallback},
                                {"recommendation", "Codex is recommended for transcript recaps."},
                                {"executablePath", status.executablePath},
                                {"version", status.version.value_or("")},
                                {"loginStatus", status.loginStatus.value_or("")},
                                {"message", status.message}});
    return;
  }
  const std::string red = Style::red(), yellow = Style::yellow(), dim = Style::dim(), bold = Style::bold(),
                    reset = Style::reset();
  RecapOutput::printLine("");
  if (isFallback) {
    RecapOutput::printLine(
        "  " + yellow +
        "Codex is recommended for transcript recaps. Codex is not ready, so the CLI will fall back "
        "to Gemini." +
        reset);
  } else {
    RecapOutput::printLine("  " + red + "Codex was selected, but it is not ready." + reset);
  }
  RecapOutput::printLine("  " + dim + "Codex status: " + status.message + reset);
  RecapOutput::printLine("  " + dim + "Executable: " + status.executablePath + reset);
  if (status.loginStatus && !status.loginStatus->empty()) {
    RecapOutput::printLine("  " + dim + "Login: " + *status.loginStatus + reset);
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + dim + "Fix recommended path:" + reset + " " + bold + setupCommand(status) +
                         reset);
  RecapOutput::printLine("  " + dim + "Or force Gemini:" + reset + " " + bold + "murmelvane recap " +
                         options_.session + " --provider gemini" + reset);
  RecapOutput::printLine("");
}

std::string CodexProvider::setupCommand(const CodexVerificationResult& status) {
  return status.version ? "codex login" : "install the Codex CLI, then codex login";
}

void CodexProvider::warnCodexReasoningFallback(const std::string& from, const std::string& to) const {
  const std::string message = "Codex CLI cannot reliably run recaps with reasoning effort '" + from +
                              "' in this setup; using '" + to + "' instead.";
  warn(options_.json,
       Json{{"event", "codex_reasoning_fallback"}, {"from", from}, {"to", to}, {"message", message}},
       message);
}

std::optional<std::string> CodexProvider::resolvedCodexReasoningEffort() const {
  const auto value = RecapSettings::setting(options_.codexReasoningEffort, PreferenceKeys::codexReasoningEffort);
  if (!value) return std::nullopt;
  const std::string lowered = Text::lowercased(*value);
  if (lowered == "minimal" || lowered == "none") {
    warnCodexReasoningFallback(*value, "low");
    return "low";
  }
  return lowered;
}

std::optional<std::string> CodexProvider::resolvedCodexServiceTier() const {
  const auto value = RecapSettings::setting(options_.codexServiceTier, PreferenceKeys::codexServiceTier);
  if (!value) return std::nullopt;
  const std::string lowered = Text::lowercased(*value);
  if (lowered == "fast" || lowered == "flex") return lowered;
  RecapOutput::printError("Invalid Codex service tier: " + *value + ". Use 'fast' or 'flex'.", options_.json);
  throw CommandFailure{1};
}

void CodexProvider::reportFailure(const CodexProcessResult& result, const std::vector<std::string>& arguments,
                                  const std::string& prompt) const {
  const std::string output = result.combinedOutput();
  std::string logProblem;
  const auto log = CodexExec::appendFailureLog(output, arguments, prompt, CodexExec::defaultFailureLogURL(),
                                               std::chrono::system_clock::now(), &logProblem);
  // The tool keeps no log of its own: a refused or failed codex.log is said here or nowhere.
  if (!log && !logProblem.empty()) {
    const std::string notice = "Codex's full output was not kept: " + logProblem;
    if (options_.json)
      RecapOutput::logStderr(Json{{"event", "codex_log_unwritable"}, {"message", notice}});
    else
      RecapOutput::writeStderr("Warning: " + notice);
  }
  const std::string message =
      withFullStop(CodexExec::conciseError(output, prompt)
                       .value_or("Codex exited with status " + std::to_string(result.status)));
  std::string text = "Codex: " + message;
  if (log) text += " Full output: " + log->string();
  throw SummarizeError::api(text);
}

CodexExec::Options CodexProvider::runCodexExec(const CodexExec::Options& options, const std::string& prompt,
                                               const std::optional<fs::path>& workingDirectory) const {
  const fs::path configURL =
      CodexExec::userConfigURL(platform::Process::currentEnvironment(), platform::Paths::home());
  const auto isolation = CodexExec::isolationArguments(readFileIfPresent(configURL));

  const auto arguments = CodexExec::arguments(options, isolation);
  const auto first = runCodexProcess(arguments, prompt, workingDirectory);
  if (first.status == 0) return options;
  const auto rejected = CodexExec::rejectedServiceTier(first.combinedOutput());
  if (!rejected) reportFailure(first, arguments, prompt);

  CodexExec::LoginKind login = CodexExec::loginKind("");
  try {
    login = CodexExec::loginKind(
        runCodexProcess({"login", "status"}, std::nullopt, std::nullopt).combinedOutput());
  } catch (const std::exception&) {
    // The notice then speaks of Codex in general rather than of a login kind.
  }
  const std::string notice = CodexExec::serviceTierFallbackNotice(*rejected, login);
  warn(options_.json,
       Json{{"event", "codex_service_tier_fallback"}, {"rejected", *rejected}, {"message", notice}}, notice);

  const CodexExec::Options retry = options.withoutServiceTier();
  const auto retryArguments = CodexExec::arguments(retry, isolation);
  const auto second = runCodexProcess(retryArguments, prompt, workingDirectory);
  if (second.status == 0) return retry;
  reportFailure(second, retryArguments, prompt);
}

SummaryResult CodexProvider::callCodex(const std::string& prompt,
                                       const std::optional<fs::path>& workingDirectory) const {
  // Codex writes the recap into a private folder, removed with everything in it when this returns.
  platform::TempDir folder("murmelvane-codex-recap-");
  const fs::path outputFile = folder.path() / ("murmelvane-codex-recap-" + platform::TempDir::uuid() + ".md");

  const auto model = RecapSettings::setting(options_.codexModel, PreferenceKeys::codexModel);
  const auto effort = resolvedCodexReasoningEffort();
  const auto tier = resolvedCodexServiceTier();
  const CodexExec::Options options(model, effort, tier, outputFile.string());
  const CodexExec::Options used = runCodexExec(options, prompt, workingDirectory);

  const std::string text = Text::trim(platform::AtomicFile::read(outputFile));
  if (text.empty()) throw SummarizeError::api("Codex returned an empty recap");

  SummaryResult result;
  result.text = text;
  result.provider = "codex";
  result.model = model ? *model : RecapSettings::codexConfigString("model").value_or("codex-default");
  result.reasoningEffort =
      effort ? *effort : RecapSettings::codexConfigString("model_reasoning_effort").value_or("codex-default");
  if (used.serviceTier()) {
    result.serviceTier = *used.serviceTier();
  } else if (tier) {
    result.serviceTier = "codex-default";
  } else {
    result.serviceTier = RecapSettings::codexConfigString("service_tier").value_or("codex-default");
  }
  result.totalTokens = 0;
  return result;
}

// MARK: Claude Code

CodexProcessResult ClaudeProvider::runClaudeProcess(const std::vector<std::string>& arguments,
                                                    const std::optional<std::string>& standardInput,
                                                    const std::optional<fs::path>& workingDirectory) const {
  return ToolAgents::run(AgentKind::claude, ToolAgents::invocation(AgentKind::claude, options_.claudePath),
                         arguments, standardInput, workingDirectory);
}

ClaudeVerificationResult ClaudeProvider::verifyClaudeCodeCLI() const {
  const auto executable = ToolAgents::invocation(AgentKind::claude, options_.claudePath);
  return AgentReadiness::claude(
      executable.displayPath(),
      [&](const std::vector<std::string>& arguments) {
        return ToolAgents::run(AgentKind::claude, executable, arguments, std::nullopt, std::nullopt);
      },
      platform::Process::currentEnvironment());
}

void ClaudeProvider::printClaudeSetupMessage(const ClaudeVerificationResult& status) const {
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "claude_unavailable"},
                                {"executablePath", status.executablePath},
                                {"version", status.version.value_or("")},
                                {"loginStatus", status.loginStatus.value_or("")},
                                {"message", status.message}});
    return;
  }
  const std::string red = Style::red(), dim = Style::dim(), bold = Style::bold(), reset = Style::reset();
  RecapOutput::printLine("");
  RecapOutput::printLine(
      "  " + red + "Claude Code was selected, but it is not ready for subscription-auth recaps." + reset);
  RecapOutput::printLine("  " + dim + "Claude status: " + status.message + reset);
  RecapOutput::printLine("  " + dim + "Executable: " + status.executablePath + reset);
  if (status.loginStatus && !status.loginStatus->empty()) {
    RecapOutput::printLine("  " + dim + "Login: " + *status.loginStatus + reset);
  }
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + dim + "Required:" + reset + " " + bold + "claude auth status" + reset +
                         " must show authMethod=" + ClaudeCodeExec::subscriptionAuthMethod +
                         " and apiProvider=firstParty");
  RecapOutput::printLine("  " + dim + "Billing guard:" + reset +
                         " unset ANTHROPIC_API_KEY before using --provider claude");
  RecapOutput::printLine("  " + dim + "Or use recommended Codex:" + reset + " " + bold + "murmelvane recap " +
                         options_.session + " --provider codex" + reset);
  RecapOutput::printLine("");
}

std::string ClaudeProvider::resolvedClaudeEffort() const {
  const std::string value = RecapSettings::setting(options_.claudeEffort, PreferenceKeys::claudeEffort).value_or("medium");
  const std::string lowered = Text::lowercased(value);
  for (const char* allowed : allowedEfforts) {
    if (lowered == allowed) return lowered;
  }
  RecapOutput::printError(
      "Invalid Claude Code effort: " + value + ". Use 'low', 'medium', 'high', 'xhigh', or 'max'.",
      options_.json);
  throw CommandFailure{1};
}

std::string ClaudeProvider::resolvedClaudeModel() const {
  return RecapSettings::setting(options_.claudeModel, PreferenceKeys::claudeModel).value_or("sonnet");
}

std::vector<std::string> ClaudeProvider::arguments(const std::string& model, const std::string& effort) {
  return ClaudeCodeExec::arguments(model, effort);
}

SummaryResult ClaudeProvider::parseReply(const std::string& standardOutput, const std::string& requestedModel,
                                         const std::string& effort) {
  ClaudeCodeExec::Reply reply;
  try {
    reply = ClaudeCodeExec::parseReply(standardOutput, requestedModel);
  } catch (const ClaudeCodeExec::ReplyError& error) {
    throw SummarizeError::api(error.description());
  }
  SummaryResult result;
  result.text = reply.text;
  result.provider = "claude";
  result.model = reply.model;
  result.promptTokens = reply.promptTokens;
  result.responseTokens = reply.responseTokens;
  result.totalTokens = reply.totalTokens;
  result.reasoningEffort = effort;
  return result;
}

SummaryResult ClaudeProvider::callClaude(const std::string& prompt,
                                         const std::optional<fs::path>& workingDirectory) const {
  const auto status = verifyClaudeCodeCLI();
  if (!status.isReady) {
    printClaudeSetupMessage(status);
    throw CommandFailure{1};
  }
  const std::string model = resolvedClaudeModel();
  const std::string effort = resolvedClaudeEffort();
  const auto run = runClaudeProcess(arguments(model, effort), prompt, workingDirectory);
  if (run.status != 0) {
    const std::string output = run.combinedOutput();
    throw SummarizeError::api(output.empty() ? "Claude Code exited with status " + std::to_string(run.status)
                                             : output);
  }
  return parseReply(run.standardOutput, model, effort);
}

// MARK: Antigravity

std::optional<std::string> AntigravityProvider::modelSetting() const {
  return RecapSettings::setting(options_.antigravityModel, std::string(AntigravityExec::modelDefaultsKey));
}

AntigravityExec::Executable AntigravityProvider::resolveAntigravityExecutable() const {
  auto custom = RecapSettings::nonEmpty(options_.antigravityPath);
  if (!custom) custom = RecapSettings::defaultString(std::string(AntigravityExec::customPathDefaultsKey));
  return AntigravityExec::resolveExecutable(custom, platform::Process::currentEnvironment(),
                                            platform::Paths::home());
}

AntigravityExec::Readiness AntigravityProvider::verifyAntigravityCLI() const {
  const auto executable = resolveAntigravityExecutable();
  const fs::path home = platform::Paths::home();
  std::int32_t versionStatus = 127;
  std::string versionOutput;
  bool versionRan = false;
  try {
    const auto version =
        AntigravityExec::runProcess(executable, {"--version"}, std::nullopt, std::nullopt, home);
    versionStatus = version.status;
    versionOutput = version.standardOutput + "\n" + version.standardError;
    versionRan = true;
  } catch (const std::exception&) {
    // Shown through the status 127, which reads as "not installed".
  }
  std::optional<std::int32_t> modelsStatus;
  std::string modelsOutput;
  if (versionRan && versionStatus == 0) {
    try {
      const auto models =
          AntigravityExec::runProcess(executable, {"models"}, std::nullopt, std::nullopt, home);
      modelsStatus = models.status;
      modelsOutput = models.standardOutput;
    } catch (const std::exception&) {
    }
  }
  return AntigravityExec::readiness(versionStatus, versionOutput, modelsStatus, modelsOutput, modelSetting());
}

void AntigravityProvider::printAntigravitySetupMessage(const AntigravityExec::Readiness& readiness) const {
  const auto executable = resolveAntigravityExecutable();
  const std::string path = executable.displayPath();
  if (options_.json) {
    RecapOutput::logStderr(Json{{"event", "antigravity_unavailable"},
                                {"executablePath", path},
                                {"version", readiness.version.value_or("")},
                                {"message", readiness.message}});
    return;
  }
  const std::string red = Style::red(), dim = Style::dim(), bold = Style::bold(), reset = Style::reset();
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + red + "Antigravity was selected, but it is not ready." + reset);
  RecapOutput::printLine("  " + dim + "Antigravity status: " + readiness.message + reset);
  RecapOutput::printLine("  " + dim + "Executable: " + path + reset);
  RecapOutput::printLine("");
  RecapOutput::printLine("  " + dim + "Sign in:" + reset + " " + bold + "agy" + reset + " " + dim +
                         "(once, interactively)" + reset);
  RecapOutput::printLine("  " + dim + "List models:" + reset + " " + bold + "agy models" + reset);
  RecapOutput::printLine("  " + dim + "Or use recommended Codex:" + reset + " " + bold + "murmelvane recap " +
                         options_.session + " --provider codex" + reset);
  RecapOutput::printLine("");
}

SummaryResult AntigravityProvider::result(const AntigravityExec::Response& response) {
  SummaryResult result;
  result.text = response.text;
  result.provider = "antigravity";
  result.model = response.model;
  result.promptTokens = response.usage.promptTokens();
  result.responseTokens = response.usage.responseTokens();
  result.totalTokens = response.usage.totalTokens();
  return result;
}

SummaryResult AntigravityProvider::callAntigravity(const std::string& prompt) const {
  const auto executable = resolveAntigravityExecutable();
  const fs::path home = platform::Paths::home();
  const AntigravityExec::Options options(modelSetting(), std::string(AntigravityExec::defaultPrintTimeout));
  const AntigravityExec::RunCallback runProcess = [&](const std::vector<std::string>& arguments,
                                                      const std::optional<std::string>& standardInput,
                                                      const std::optional<fs::path>& workingDirectory,
                                                      std::stop_token stop) {
    return AntigravityExec::runProcess(executable, arguments, standardInput, workingDirectory, home, stop);
  };
  AntigravityExec::Response response;
  try {
    response = AntigravityExec::run(prompt, options, home, runProcess);
  } catch (const AntigravityExec::RunError& error) {
    throw SummarizeError::api("Antigravity: " + withFullStop(error.message()));
  }
  if (response.cleanupNotice) {
    warn(options_.json, Json{{"event", "antigravity_cleanup_failed"}, {"message", *response.cleanupNotice}},
         *response.cleanupNotice);
  }
  return result(response);
}

}  // namespace murmelvane::cli
