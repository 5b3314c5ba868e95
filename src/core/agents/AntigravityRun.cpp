// Antigravity agent: the prompt run in a private working folder, its child runs through the shared
// agent runner and the removal of the run's conversations from the agent's history.
#include "core/agents/AgentRunner.h"
#include "core/agents/AntigravityExec.h"
#include "platform/Process.h"
#include "platform/TempDir.h"
#include "platform/Text.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::Json;
using platform::Text;

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

// MARK: Command line and input

std::vector<std::string> AntigravityExec::arguments(const Options& options) {
  std::vector<std::string> args{"--input-format=stream-json",   "--output-format=stream-json",
                                "--disable-slash-commands",     "--sandbox",
                                "--settings=" + settingsJSON(), "--print-timeout=" + options.printTimeout()};
  if (options.model()) args.push_back("--model=" + *options.model());
  return args;
}

std::string AntigravityExec::settingsJSON() {
  try {
    Json permissions = Json::object();
    permissions["allow"] = Json::array();
    permissions["ask"] = Json::array();
    permissions["deny"] = deniedPermissions();
    Json settings = Json::object();
    settings["agentMode"] = "";
    settings["allowNonWorkspaceAccess"] = false;
    settings["disableSlashCommands"] = true;
    settings["enableTerminalSandbox"] = true;
    settings["permissions"] = std::move(permissions);
    settings["toolPermission"] = "strict";
    return settings.dump();
  } catch (const std::exception&) {
    return "{}";
  }
}

std::string AntigravityExec::fullPrompt(std::string_view prompt) {
  return std::string(preamble) + "\n\n" + std::string(prompt);
}

std::string AntigravityExec::streamInput(std::string_view prompt) {
  try {
    Json message = Json::object();
    message["content"] = fullPrompt(prompt);
    Json event = Json::object();
    event["event"] = "user";
    event["message"] = std::move(message);
    // Invalid UTF-8 in the prompt becomes U+FFFD rather than losing the whole prompt.
    return event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  } catch (const std::exception&) {
    return "";
  }
}

// MARK: The run

AntigravityExec::Response AntigravityExec::run(const std::string& prompt, const Options& options,
                                               const fs::path& homeDirectory, const RunCallback& runProcess,
                                               std::stop_token stop) {
  // Removed with its contents on every way out of this function.
  platform::TempDir runFolder("murmelvane-antigravity-");
  // A run cancelled before the agent starts does not start it: there is nothing to clean up.
  if (stop.stop_requested()) throw Cancelled();

  const ProcessOutput output = runProcess(arguments(options), streamInput(prompt), runFolder.path(), stop);
  const StreamOutput parsed = parseStreamOutput(output.standardOutput);
  // Not cancellable: a cancelled run must still leave no conversation behind.
  const std::optional<std::string> notice =
      forgetConversations(parsed.conversationIDs, homeDirectory, runProcess);
  if (stop.stop_requested()) throw Cancelled();

  Outcome result = outcome(parsed, output.status, output.standardError, options.model());
  if (auto* failure = std::get_if<RunError>(&result)) throw *failure;
  Response response = std::get<Response>(std::move(result));
  response.cleanupNotice = notice;
  return response;
}

AntigravityExec::ProcessOutput AntigravityExec::runProcess(const Executable& executable,
                                                           const std::vector<std::string>& arguments,
                                                           const std::optional<std::string>& standardInput,
                                                           const std::optional<fs::path>& workingDirectory,
                                                           const fs::path& homeDirectory,
                                                           std::stop_token stop) {
  AgentRunRequest request;
  request.kind = AgentKind::antigravity;
  request.invocation = executable;
  request.arguments = arguments;
  request.standardInput = standardInput;
  request.workingDirectory = workingDirectory;
  request.environment = platform::Process::currentEnvironment();
  request.homeDirectory = homeDirectory;
  CodexProcessResult result;
  try {
    result = AgentRunner::run(request, stop);
  } catch (const AgentRunnerError& error) {
    if (error.code() == AgentRunnerError::cancelled) throw Cancelled();
    throw;
  }
  return {result.status, std::move(result.standardOutput), std::move(result.standardError)};
}

// MARK: Clean-up

std::optional<std::string> AntigravityExec::forgetConversations(const std::vector<std::string>& ids,
                                                                const fs::path& homeDirectory,
                                                                const RunCallback& runProcess) {
  std::vector<std::string> failed;
  for (const std::string& id : ids) {
    if (!isConversationID(id)) continue;
    bool done = false;
    try {
      const ProcessOutput output =
          runProcess(cleanArguments(id), std::nullopt, std::nullopt, std::stop_token{});
      done = cleanSucceeded(output.status, output.standardOutput + "\n" + output.standardError);
    } catch (const std::exception&) {
      done = false;
    }
    if (const auto folder = conversationArtifactsURL(id, homeDirectory)) {
      std::error_code error;
      if (fs::exists(fs::symlink_status(*folder, error))) {
        fs::remove_all(*folder, error);
        if (error) done = false;
      }
    }
    if (!done) failed.push_back(id);
  }
  if (failed.empty()) return std::nullopt;
  return "Antigravity kept a copy of this run in its history (conversation " + Text::join(failed, ", ") +
         "). Delete it with: agy conversations clean --yes " + Text::join(failed, " ");
}

bool AntigravityExec::isConversationID(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !isHexDigit(id[i])) return false;
  }
  return true;
}

std::vector<std::string> AntigravityExec::cleanArguments(std::string_view conversationID) {
  return {"conversations", "clean", "--yes", std::string(conversationID)};
}

std::optional<fs::path> AntigravityExec::conversationArtifactsURL(std::string_view conversationID,
                                                                  const fs::path& homeDirectory) {
  if (!isConversationID(conversationID)) return std::nullopt;
  return homeDirectory / ".gemini/antigravity-cli/brain" / asciiLowercased(conversationID);
}

bool AntigravityExec::cleanSucceeded(int32_t exitStatus, std::string_view output) {
  return exitStatus == 0 || Text::contains(Text::lowercased(output), "not found");
}

}  // namespace murmelvane
