// The Codex, Claude Code and Antigravity providers of the recap command.
#include "cli/recap/RecapProviders.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/Config.h"
#include "cli/Output.h"
#include "cli/recap/RecapOutput.h"
#include "cli/recap/RecapSettings.h"
#include "cli/recap/SummarizeError.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

std::optional<std::string> firstLine(const std::string& text) {
  const auto lines = Text::splitLines(text);
  if (lines.empty()) return std::nullopt;
  return Text::trim(lines.front());
}

std::string startErrorDescription(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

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
    return platform::AtomicFile::read(path);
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
  CodexVerificationResult result;
  const auto executable = ToolAgents::invocation(AgentKind::codex, options_.codexPath);
  result.executablePath = executable.displayPath();

  CodexProcessResult version;
  try {
    version = ToolAgents::run(AgentKind::codex, executable, {"--version"}, std::nullopt, std::nullopt);
  } catch (const std::exception& error) {
    result.message = startErrorDescription(error);
    return result;
  }
  if (version.status != 0) {
    const std::string output = version.combinedOutput();
    result.message = output.empty() ? "Codex CLI was not found or could not run." : output;
    return result;
  }
  result.version = firstLine(version.combinedOutput());

  CodexProcessResult login;
  try {
    login = ToolAgents::run(AgentKind::codex, executable, {"login", "status"}, std::nullopt, std::nullopt);
  } catch (const std::exception& error) {
    result.version.reset();
    result.message = startErrorDescription(error);
    return result;
  }
  const std::string output = login.combinedOutput();
  result.isReady = CodexExec::isLoggedIn(login.status, output);
  if (!output.empty()) result.loginStatus = output;
  result.message = result.isReady ? "Codex is ready." : "Codex CLI is installed, but login is not ready.";
  return result;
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
  RecapOutput::printLine("  " + dim + "Fix recommended path:" + reset + " " + bold + "codex login" + reset);
  RecapOutput::printLine("  " + dim + "Or force Gemini:" + reset + " " + bold + "murmelvane recap " +
                         options_.session + " --provider gemini" + reset);
  RecapOutput::printLine("");
}

void CodexProvider::warnCodexReasoningFallback(const std::string& from, const std::string& to) const {
  const std::string message = "Codex CLI cannot reliably run recaps with reasoning effort '" + from +
                              "' in this setup; using '" + to + "' instead.";
  warn(options_.json,
       Json{{"event", "codex_reasoning_fallback"}, {"from", from}, {"to", to}, {"message", message}},
       message);
}

std::optional<std::string> CodexProvider::resolvedCodexReasoningEffort() const {
  const auto value = RecapSettings::setting(options_.codexReasoningEffort, "codex_reasoning_effort");
  if (!value) return std::nullopt;
  const std::string lowered = Text::lowercased(*value);
  if (lowered == "minimal" || lowered == "none") {
    warnCodexReasoningFallback(*value, "low");
    return "low";
  }
  return lowered;
}

std::optional<std::string> CodexProvider::resolvedCodexServiceTier() const {
  const auto value = RecapSettings::setting(options_.codexServiceTier, "codex_service_tier");
  if (!value) return std::nullopt;
  const std::string lowered = Text::lowercased(*value);
  if (lowered == "fast" || lowered == "flex") return lowered;
  RecapOutput::printError("Invalid Codex service tier: " + *value + ". Use 'fast' or 'flex'.", options_.json);
  throw CommandFailure{1};
}

void CodexProvider::reportFailure(const CodexProcessResult& result, const std::vector<std::string>& arguments,
                                  const std::string& prompt) const {
  const std::string output = result.combinedOutput();
  const auto log = CodexExec::appendFailureLog(output, arguments, prompt, CodexExec::defaultFailureLogURL(),
                                               std::chrono::system_clock::now());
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
      CodexExec::userConfigURL(platform::Process::currentEnvironment(), Config::homeDirectory());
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

  const auto model = RecapSettings::setting(options_.codexModel, "codex_model");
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
  ClaudeVerificationResult result;
  const auto executable = ToolAgents::invocation(AgentKind::claude, options_.claudePath);
  result.executablePath = executable.displayPath();

  CodexProcessResult version;
  try {
    version = ToolAgents::run(AgentKind::claude, executable, {"--version"}, std::nullopt, std::nullopt);
  } catch (const std::exception& error) {
    result.message = startErrorDescription(error);
    return result;
  }
  if (version.status != 0) {
    const std::string output = version.combinedOutput();
    result.message = output.empty() ? "Claude Code CLI was not found or could not run." : output;
    return result;
  }
  result.version = firstLine(version.combinedOutput());

  if (auto issue = RecapSettings::claudeBillingEnvironmentIssue(platform::Process::currentEnvironment())) {
    result.message = std::move(*issue);
    return result;
  }

  CodexProcessResult auth;
  try {
    auth = ToolAgents::run(AgentKind::claude, executable, {"auth", "status"}, std::nullopt, std::nullopt);
  } catch (const std::exception& error) {
    result.version.reset();
    result.message = startErrorDescription(error);
    return result;
  }
  const std::string output = auth.combinedOutput();
  if (auth.status == 0) {
    const auto readiness = RecapSettings::claudeAuthReadiness(output);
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
                         " must show authMethod=" + RecapSettings::claudeSubscriptionAuthMethod +
                         " and apiProvider=firstParty");
  RecapOutput::printLine("  " + dim + "Billing guard:" + reset +
                         " unset ANTHROPIC_API_KEY before using --provider claude");
  RecapOutput::printLine("  " + dim + "Or use recommended Codex:" + reset + " " + bold + "murmelvane recap " +
                         options_.session + " --provider codex" + reset);
  RecapOutput::printLine("");
}

std::string ClaudeProvider::resolvedClaudeEffort() const {
  const std::string value = RecapSettings::setting(options_.claudeEffort, "claude_effort").value_or("medium");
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
  return RecapSettings::setting(options_.claudeModel, "claude_model").value_or("sonnet");
}

std::vector<std::string> ClaudeProvider::arguments(const std::string& model, const std::string& effort) {
  return {"-p",
          "--no-session-persistence",
          "--tools",
          "",
          "--output-format",
          "json",
          "--model",
          model,
          "--effort",
          effort,
          "--permission-mode",
          "default"};
}

SummaryResult ClaudeProvider::parseReply(const std::string& standardOutput, const std::string& requestedModel,
                                         const std::string& effort) {
  const Json reply = platform::JsonFile::parse(standardOutput);
  if (reply.is_discarded() || !reply.is_object())
    throw SummarizeError::api("Claude Code returned invalid JSON");

  if (const auto isError = reply.find("is_error");
      isError != reply.end() && isError->is_boolean() && isError->get<bool>()) {
    std::string message = "Claude Code returned an error";
    if (const auto errors = reply.find("errors"); errors != reply.end() && errors->is_array()) {
      std::vector<std::string> lines;
      bool allText = true;
      for (const auto& item : *errors) {
        if (!item.is_string()) {
          allText = false;
          break;
        }
        lines.push_back(item.get<std::string>());
      }
      if (allText) message = Text::join(lines, "\n");
    }
    throw SummarizeError::api(message);
  }

  std::string text;
  if (const auto found = reply.find("result"); found != reply.end() && found->is_string()) {
    text = Text::trim(found->get<std::string>());
  }
  if (text.empty()) throw SummarizeError::api("Claude Code returned an empty recap");

  std::int64_t input = 0, cacheCreation = 0, cacheRead = 0, output = 0;
  if (const auto usage = reply.find("usage"); usage != reply.end() && usage->is_object()) {
    auto count = [&](const char* key) {
      const auto value = usage->find(key);
      return RecapSettings::jsonInt(value == usage->end() ? nullptr : &*value);
    };
    input = count("input_tokens");
    cacheCreation = count("cache_creation_input_tokens");
    cacheRead = count("cache_read_input_tokens");
    output = count("output_tokens");
  }

  SummaryResult result;
  result.text = text;
  result.provider = "claude";
  result.model = requestedModel;
  if (const auto models = reply.find("modelUsage");
      models != reply.end() && models->is_object() && !models->empty()) {
    result.model = models->begin().key();  // keys are kept in ascending order
  }
  result.promptTokens = input + cacheCreation + cacheRead;
  result.responseTokens = output;
  result.totalTokens = *result.promptTokens + *result.responseTokens;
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
                                            Config::homeDirectory());
}

AntigravityExec::Readiness AntigravityProvider::verifyAntigravityCLI() const {
  const auto executable = resolveAntigravityExecutable();
  const fs::path home = Config::homeDirectory();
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
  const fs::path home = Config::homeDirectory();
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
