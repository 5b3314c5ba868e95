// The command-line agents of the AI recap service: Codex, Claude Code and Antigravity runs, their
// readiness checks and model lists, and the recaps they write.
#include <algorithm>

#include "app/ai/AICancellationError.h"
#include "app/ai/AISummaryService.h"
#include "core/agents/AgentReadiness.h"
#include "core/agents/AgentRunner.h"
#include "core/agents/ClaudeCodeExec.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/RecapFormatCheck.h"
#include "platform/AtomicFile.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane::app {

namespace fs = std::filesystem;
using platform::Text;

namespace {

AIModelInfo agentModel(const std::string& id, const std::string& displayName, const std::string& provider) {
  return AIModelInfo{id, displayName, provider, 0, 0, 0, 0};
}

}  // namespace

// MARK: Runs

AgentInvocation AISummaryService::codexInvocation() const {
  // The application reads no variable for Codex: only its own preference.
  return AgentSearch::resolve(
      "codex", AgentSearch::candidates("codex", {stringPreference(PreferenceKeys::codexCLIPath)},
                                       environment_.environmentVariables(), environment_.homeDirectory));
}

AgentInvocation AISummaryService::claudeInvocation() const {
  const auto environment = environment_.environmentVariables();
  return AgentSearch::resolve("claude",
                              AgentSearch::candidates("claude",
                                                      {stringPreference(PreferenceKeys::claudeCLIPath),
                                                       AgentSearch::variable(environment, "CLAUDE_CLI_PATH")},
                                                      environment, environment_.homeDirectory));
}

AgentInvocation AISummaryService::resolveAntigravityExecutable() const {
  return AntigravityExec::resolveExecutable(
      stringPreference(std::string(AntigravityExec::customPathDefaultsKey)),
      environment_.environmentVariables(), environment_.homeDirectory);
}

CodexProcessResult AISummaryService::runAgent(AgentKind kind, const AgentInvocation& invocation,
                                              const std::vector<std::string>& arguments,
                                              const std::optional<std::string>& standardInput,
                                              std::stop_token stop) const {
  AgentRunRequest request;
  request.kind = kind;
  request.invocation = invocation;
  request.arguments = arguments;
  request.standardInput = standardInput;
  request.environment = environment_.environmentVariables();
  request.homeDirectory = environment_.homeDirectory;
  try {
    // A stopped agent is a cancellation, never a provider failure with the signal as its status.
    return AgentRunner::requireNotCancelled(AgentRunner::run(request, stop), kind);
  } catch (const AgentRunnerError& error) {
    if (error.code() == AgentRunnerError::cancelled) throw AICancellationError();
    throw AIServiceError::notHTTP();
  }
}

CodexProcessResult AISummaryService::runCodexProcess(const std::vector<std::string>& arguments,
                                                     const std::optional<std::string>& standardInput,
                                                     std::stop_token stop) const {
  return runAgent(AgentKind::codex, codexInvocation(), arguments, standardInput, stop);
}

CodexProcessResult AISummaryService::runClaudeProcess(const std::vector<std::string>& arguments,
                                                      const std::optional<std::string>& standardInput,
                                                      std::stop_token stop) const {
  return runAgent(AgentKind::claude, claudeInvocation(), arguments, standardInput, stop);
}

// MARK: Codex

CodexConfig::Settings AISummaryService::resolveCodexSettings(
    const std::optional<std::string>& model, const std::optional<std::string>& reasoningEffort,
    const std::optional<std::string>& serviceTier) const {
  return CodexConfig::resolve(model, reasoningEffort, serviceTier,
                              CodexConfig::defaults(environment_.homeDirectory));
}

std::pair<CodexExec::Options, std::optional<std::string>> AISummaryService::runCodex(
    const CodexExec::Options& options, const std::string& prompt, std::stop_token stop) const {
  std::optional<std::string> userConfig;
  try {
    userConfig = platform::AtomicFile::read(
        CodexExec::userConfigURL(environment_.environmentVariables(), environment_.homeDirectory),
        platform::RegularFile::Links::follow);
  } catch (const std::exception&) {
    // No extension servers to switch off.
  }
  const auto isolation = CodexExec::isolationArguments(userConfig);

  CodexExec::Options used = options;
  std::vector<std::string> arguments = CodexExec::arguments(used, isolation);
  CodexProcessResult result = runCodexProcess(arguments, prompt, stop);
  std::optional<std::string> notice;
  if (result.status != 0) {
    if (const auto rejected = CodexExec::rejectedServiceTier(result.combinedOutput())) {
      std::string loginText;
      try {
        loginText = runCodexProcess({"login", "status"}, std::nullopt, stop).combinedOutput();
      } catch (const AICancellationError&) {
        throw;
      } catch (const std::exception&) {
        // The notice then speaks of Codex in general.
      }
      notice = CodexExec::serviceTierFallbackNotice(*rejected, CodexExec::loginKind(loginText));
      codexLog_.info("Codex rejected service tier " + *rejected + "; retrying without it");
      used = used.withoutServiceTier();
      arguments = CodexExec::arguments(used, isolation);
      result = runCodexProcess(arguments, prompt, stop);
    }
  }
  if (result.status == 0) return {used, notice};

  const std::string output = result.combinedOutput();
  const auto logURL = CodexExec::appendFailureLog(output, arguments, prompt, environment_.codexFailureLog,
                                                  environment_.clock->now());
  const std::string message = CodexExec::conciseError(output, prompt)
                                  .value_or("Codex exited with status " + std::to_string(result.status));
  codexLog_.error("codex exec failed (" + std::to_string(result.status) + "): " + message);
  codexLog_.error("codex exec output: " + CodexExec::redactingPrompt(prompt, output));
  throw CodexRunError(message, logURL);
}

ProcessingResult AISummaryService::generateCodexRecap(const std::string& transcript,
                                                      const std::optional<std::string>& model,
                                                      const std::optional<std::string>& reasoningEffort,
                                                      const std::optional<std::string>& serviceTier,
                                                      const std::optional<SessionContext>& sessionContext,
                                                      std::stop_token stop) const {
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(transcript, sessionContext);
  // Codex writes the recap into a private folder, removed with everything in it on every way out.
  platform::TempDir folder("murmelvane-codex-recap-");
  const fs::path outputFile = folder.path() / ("murmelvane-codex-recap-" + platform::TempDir::uuid() + ".md");
  const auto normalisedModel = CodexConfig::nonEmptyTrimmed(model);
  const auto normalisedEffort = CodexConfig::nonEmptyTrimmed(reasoningEffort);
  const auto normalisedTier = CodexConfig::nonEmptyTrimmed(serviceTier);
  const auto defaults = CodexConfig::defaults(environment_.homeDirectory);
  const auto start = environment_.clock->monotonicNow();

  const CodexExec::Options options(normalisedModel, normalisedEffort, normalisedTier, outputFile.string());
  const auto [used, notice] = runCodex(options, built.prompt, stop);
  const std::string text = Text::trim(platform::AtomicFile::read(outputFile));
  if (text.empty()) throw AIServiceError::empty("Codex");
  const auto format = RecapFormatCheck::formatWarningIfNeeded(text, built.prompt, std::string("Codex"));
  if (format) environment_.print("⚠️ " + *format);

  const std::string modelName = normalisedModel.value_or(defaults.model.value_or(CodexConfig::defaultLabel));
  const std::string effort =
      normalisedEffort.value_or(defaults.reasoningEffort.value_or(CodexConfig::defaultLabel));
  std::string tier;
  if (used.serviceTier()) {
    tier = *used.serviceTier();
  } else if (normalisedTier) {
    tier = CodexConfig::defaultLabel;
  } else {
    tier = defaults.serviceTier.value_or(CodexConfig::defaultLabel);
  }

  ProcessingResult result;
  result.summary = text;
  result.finishReason = "stop";
  result.warning = RecapFormatCheck::combinedWarningMessages({built.migrationNotice, notice, format});
  result.usage.model = agentModel(
      modelName, modelName == CodexConfig::defaultLabel ? CodexConfig::defaultModelDisplayName : modelName,
      "codex");
  result.usage.reasoningEffort = effort;
  result.usage.serviceTier = tier;
  return result.withProcessingTime(secondsSince(start));
}

CodexVerificationResult AISummaryService::verifyCodex(std::stop_token stop) const {
  CodexVerificationResult result =
      AgentReadiness::codex(codexInvocation().displayPath(), [&](const std::vector<std::string>& arguments) {
        return runCodexProcess(arguments, std::nullopt, stop);
      });
  if (!result.isReady) return result;
  const CodexTestOutcome test = testCodex(stop);
  result.isReady = test.isReady;
  result.message = test.message;
  result.serviceTierNotice = test.serviceTierNotice;
  return result;
}

AISummaryService::CodexTestOutcome AISummaryService::testCodex(std::stop_token stop) const {
  const auto model = stringPreference(PreferenceKeys::codexModel);
  const auto effort = stringPreference(PreferenceKeys::codexReasoningEffort);
  const auto tier = stringPreference(PreferenceKeys::codexServiceTier);
  const std::string modelName = resolveCodexSettings(model, std::nullopt, std::nullopt).model;
  try {
    const auto [used, notice] =
        runCodex(CodexExec::Options(model, effort, tier), "Reply with exactly OK.", stop);
    return {true, "Codex is ready with " + modelName + ".", notice};
  } catch (const std::exception& error) {
    std::string description = std::string(error.what());
    if (!description.ends_with(".")) description += ".";
    return {false, "Codex cannot run the configured model " + modelName + ". " + description, std::nullopt};
  }
}

std::string AISummaryService::codexReadinessSignature() const {
  const AgentInvocation invocation = codexInvocation();
  const auto settings =
      resolveCodexSettings(stringPreference(PreferenceKeys::codexModel), stringPreference(PreferenceKeys::codexReasoningEffort),
                           stringPreference(PreferenceKeys::codexServiceTier));
  return invocation.executable.string() + "|" + Text::join(invocation.prefixArguments, " ") + "|" +
         settings.model + "|" + settings.reasoningEffort + "|" + settings.serviceTier;
}

std::vector<CodexCatalogModel> AISummaryService::listCodexModels(std::stop_token stop) const {
  try {
    const auto run = runCodexProcess({"debug", "models"}, std::nullopt, stop);
    if (run.status != 0) return {};
    return CodexCatalogModel::parseListing(run.standardOutput);
  } catch (const std::exception&) {
    return {};
  }
}

// MARK: Claude Code

std::pair<std::string, std::string> AISummaryService::resolveClaudeSettings(
    const std::optional<std::string>& model, const std::optional<std::string>& effort) {
  return {CodexConfig::nonEmptyTrimmed(model).value_or(ClaudeCodeExec::defaultModel),
          Text::lowercased(CodexConfig::nonEmptyTrimmed(effort).value_or("low"))};
}

ClaudeVerificationResult AISummaryService::verifyClaudeCode(std::stop_token stop) const {
  return AgentReadiness::claude(
      claudeInvocation().displayPath(),
      [&](const std::vector<std::string>& arguments) {
        return runClaudeProcess(arguments, std::nullopt, stop);
      },
      environment_.environmentVariables());
}

ProcessingResult AISummaryService::generateClaudeCodeRecap(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::optional<std::string>& model, const std::optional<std::string>& effort,
    std::stop_token stop) const {
  const auto readiness = verifyClaudeCode(stop);
  if (!readiness.isReady) throw AIServiceError::api(0, "Claude Code is not ready: " + readiness.message);
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(transcript, sessionContext);
  const std::string modelName = CodexConfig::nonEmptyTrimmed(model).value_or(ClaudeCodeExec::defaultModel);
  const std::string effortName = Text::lowercased(CodexConfig::nonEmptyTrimmed(effort).value_or("medium"));
  const auto start = environment_.clock->monotonicNow();
  const auto run = runClaudeProcess(ClaudeCodeExec::arguments(modelName, effortName), built.prompt, stop);
  if (run.status != 0) {
    const std::string output = run.combinedOutput();
    throw AIServiceError::api(
        run.status, output.empty() ? "Claude Code exited with status " + std::to_string(run.status) : output);
  }
  ClaudeCodeExec::Reply reply;
  try {
    reply = ClaudeCodeExec::parseReply(run.standardOutput, modelName);
  } catch (const ClaudeCodeExec::ReplyError& error) {
    throw AIServiceError::api(0, error.description());
  }
  const auto format =
      RecapFormatCheck::formatWarningIfNeeded(reply.text, built.prompt, std::string("Claude Code"));
  if (format) environment_.print("⚠️ " + *format);
  ProcessingResult result;
  result.summary = reply.text;
  result.finishReason = reply.stopReason;
  result.usage.promptTokens = reply.promptTokens;
  result.usage.responseTokens = reply.responseTokens;
  result.usage.totalTokens = reply.totalTokens;
  result.usage.model = agentModel(reply.model, reply.model, "claude");
  result.usage.reasoningEffort = effortName;
  result.warning = RecapFormatCheck::combinedWarningMessages({built.migrationNotice, format});
  return result.withProcessingTime(secondsSince(start));
}

std::vector<ClaudeModelOption> AISummaryService::listClaudeModels(std::stop_token stop) const {
  std::vector<std::string> aliases;
  try {
    const auto help = runClaudeProcess({"--help"}, std::nullopt, stop);
    if (help.status != 0) return {};
    aliases = ClaudeCodeExec::modelAliases(help.standardOutput);
  } catch (const std::exception&) {
    return {};
  }
  if (aliases.empty()) return {};
  const auto versions = ClaudeCodeExec::scanModelVersions(claudeInvocation().executable);
  std::vector<ClaudeModelOption> options;
  for (const auto& alias : aliases) {
    const auto version = versions.find(alias);
    options.push_back(
        {alias, version == versions.end() ? std::nullopt : std::optional<std::string>(version->second)});
  }
  return options;
}

// MARK: Antigravity

std::string AISummaryService::resolveAntigravityModel(const std::optional<std::string>& model) {
  return CodexConfig::nonEmptyTrimmed(model).value_or(std::string(AntigravityExec::defaultModelLabel));
}

AntigravityExec::Response AISummaryService::runAntigravity(const std::string& prompt,
                                                           const std::optional<std::string>& model,
                                                           std::stop_token stop) const {
  const AgentInvocation executable = resolveAntigravityExecutable();
  const fs::path home = environment_.homeDirectory;
  const AntigravityExec::RunCallback runProcess =
      [executable, home](const std::vector<std::string>& arguments,
                         const std::optional<std::string>& standardInput,
                         const std::optional<fs::path>& workingDirectory, std::stop_token childStop) {
        return AntigravityExec::runProcess(executable, arguments, standardInput, workingDirectory, home,
                                           childStop);
      };
  const AntigravityExec::Options options(model, std::string(AntigravityExec::defaultPrintTimeout));
  try {
    AntigravityExec::Response response = AntigravityExec::run(prompt, options, home, runProcess, stop);
    if (response.cleanupNotice) antigravityLog_.error(*response.cleanupNotice);
    return response;
  } catch (const AntigravityExec::RunError& error) {
    antigravityLog_.error("agy run failed: " + error.message());
    throw;
  } catch (const AntigravityExec::Cancelled&) {
    throw AICancellationError();
  }
}

ProcessingResult AISummaryService::generateAntigravityRecap(
    const std::string& transcript, const std::optional<SessionContext>& sessionContext,
    const std::optional<std::string>& model, std::stop_token stop) const {
  const BuiltRecapPrompt built = promptBuilder().buildRecapPrompt(transcript, sessionContext);
  const auto start = environment_.clock->monotonicNow();
  const AntigravityExec::Response response = runAntigravity(built.prompt, model, stop);
  const auto format =
      RecapFormatCheck::formatWarningIfNeeded(response.text, built.prompt, std::string("Antigravity"));
  if (format) environment_.print("⚠️ " + *format);
  ProcessingResult result;
  result.summary = response.text;
  result.finishReason = "stop";
  result.usage.promptTokens = response.usage.promptTokens();
  result.usage.responseTokens = response.usage.responseTokens();
  result.usage.totalTokens = response.usage.totalTokens();
  result.usage.model = agentModel(response.model, response.model, "antigravity");
  result.warning =
      RecapFormatCheck::combinedWarningMessages({built.migrationNotice, response.cleanupNotice, format});
  return result.withProcessingTime(secondsSince(start));
}

AntigravityVerificationResult AISummaryService::verifyAntigravity(std::stop_token stop) const {
  const AgentInvocation executable = resolveAntigravityExecutable();
  AntigravityVerificationResult result;
  result.executablePath = executable.displayPath();
  std::optional<AntigravityExec::ProcessOutput> version;
  try {
    version = AntigravityExec::runProcess(executable, {"--version"}, std::nullopt, std::nullopt,
                                          environment_.homeDirectory, stop);
  } catch (const std::exception&) {
    // No output: read as "not installed".
  }
  std::optional<AntigravityExec::ProcessOutput> models;
  if (version && version->status == 0) {
    try {
      models = AntigravityExec::runProcess(executable, {"models"}, std::nullopt, std::nullopt,
                                           environment_.homeDirectory, stop);
    } catch (const std::exception&) {
    }
  }
  const auto readiness = AntigravityExec::readiness(
      version ? version->status : 127, version ? version->standardOutput + "\n" + version->standardError : "",
      models ? std::optional<std::int32_t>(models->status) : std::nullopt,
      models ? models->standardOutput : "", stringPreference(std::string(AntigravityExec::modelDefaultsKey)));
  result.isReady = readiness.isReady;
  result.version = readiness.version;
  result.message = readiness.message;
  result.models = readiness.models;
  return result;
}

std::vector<AntigravityExec::Model> AISummaryService::listAntigravityModels(std::stop_token stop) const {
  try {
    const auto run = AntigravityExec::runProcess(resolveAntigravityExecutable(), {"models"}, std::nullopt,
                                                 std::nullopt, environment_.homeDirectory, stop);
    if (run.status != 0) return {};
    return AntigravityExec::parseModels(run.standardOutput);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace murmelvane::app
