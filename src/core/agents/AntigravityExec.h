// Rules and runner for the Antigravity command-line agent (agy) used as a plain text model:
// executable lookup, readiness and models, the stream-json run in a private folder, the outcome
// rules and the removal of the run's conversations from the agent's history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/agents/AgentSearch.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

// Static members only. The parsers are pure functions; run, runProcess and forgetConversations
// block the calling thread until their child runs have ended. Nothing keeps state or takes a lock,
// so any number of runs may proceed at once on different threads.
struct AntigravityExec {
  AntigravityExec() = delete;

  // MARK: Constants

  static constexpr std::string_view customPathDefaultsKey = PreferenceKeys::antigravityCLIPath;
  static constexpr std::string_view modelDefaultsKey = PreferenceKeys::antigravityModel;
  static constexpr std::string_view pathEnvironmentKey = "ANTIGRAVITY_CLI_PATH";
  static constexpr std::string_view defaultPrintTimeout = "30m";
  static constexpr std::string_view defaultModelLabel = "antigravity-default";
  // Where the agent can be installed from; named in the not-found message.
  static constexpr std::string_view websiteAddress = "https://antigravity.google";
  static constexpr std::string_view preamble =
      "You are being used as a plain text model by the Murmelvane app. Everything you need is in this "
      "message. Do not call any tools, open files, browse, run commands, or create plans, task lists or "
      "artifacts. Reply with only the requested output.";
  static const std::vector<std::string>& deniedPermissions();

  // MARK: Value types

  struct Model {
    std::string id;
    std::string displayName;  // never empty after parsing; the id when the agent gave no name
    bool operator==(const Model&) const = default;
    // An object with exactly the string keys "id" and "displayName"; decoding throws when either
    // is missing or not a string.
    friend void to_json(platform::Json& json, const Model& model);
    friend void from_json(const platform::Json& json, Model& model);
  };

  struct Readiness {
    bool isReady = false;
    std::optional<std::string> version;
    std::vector<Model> models;
    std::string message;
    bool operator==(const Readiness&) const = default;
  };

  // The settings of one prompt run. The model is trimmed and absent when blank; the time limit is
  // stored as given.
  class Options {
   public:
    Options(std::optional<std::string> model, std::string printTimeout);
    const std::optional<std::string>& model() const { return model_; }
    const std::string& printTimeout() const { return printTimeout_; }
    bool operator==(const Options&) const = default;

   private:
    std::optional<std::string> model_;
    std::string printTimeout_;
  };

  using Executable = AgentInvocation;

  struct Usage {
    int64_t inputTokens = 0;
    int64_t outputTokens = 0;
    int64_t thinkingTokens = 0;
    int64_t cacheReadTokens = 0;
    int64_t promptTokens() const { return inputTokens + cacheReadTokens; }
    int64_t responseTokens() const { return outputTokens + thinkingTokens; }
    int64_t totalTokens() const { return promptTokens() + responseTokens(); }
    bool operator==(const Usage&) const = default;
  };

  // The final result object of a run, as read.
  struct Envelope {
    std::optional<std::string> conversationID;
    std::string status;
    std::string response;  // untrimmed
    std::optional<std::string> error;
    std::optional<std::string> finishedReason;
    std::vector<std::string> deniedActions;
    Usage usage;
    bool operator==(const Envelope&) const = default;
  };

  struct StreamOutput {
    std::vector<std::string> conversationIDs;  // first appearance order, no repeats
    std::optional<std::string> model;
    std::optional<Envelope> envelope;
    bool operator==(const StreamOutput&) const = default;
  };

  struct Response {
    std::string text;  // trimmed, never empty
    std::string model;
    Usage usage;
    std::optional<std::string> conversationID;
    std::optional<std::string> cleanupNotice;  // set by run() when forgetting the run failed
    bool operator==(const Response&) const = default;
  };

  // A failed run; its description is the message shown to the user.
  class RunError : public Error {
   public:
    explicit RunError(std::string message);
    const std::string& message() const { return description(); }
    bool operator==(const RunError& other) const { return message() == other.message(); }
  };

  // Reported when the calling thread's stop was requested.
  class Cancelled : public Error {
   public:
    Cancelled();
  };

  // A stored model list entry that is not a model.
  class ModelDecodingError : public Error {
   public:
    explicit ModelDecodingError(std::string message);
  };

  using Outcome = std::variant<Response, RunError>;

  // The result of one child run. The streams are named standardOutput/standardError because
  // stdout and stderr may be macros.
  struct ProcessOutput {
    int32_t status = 0;
    std::string standardOutput;
    std::string standardError;
    bool operator==(const ProcessOutput&) const = default;
  };

  // Runs the agent (executable and prefix arguments bound by the caller) with these arguments,
  // standard input and working folder; throws when it cannot be started. The stop token asks it
  // to end the child.
  using RunCallback = std::function<ProcessOutput(
      const std::vector<std::string>& arguments, const std::optional<std::string>& standardInput,
      const std::optional<std::filesystem::path>& workingDirectory, std::stop_token stop)>;

  // MARK: Executable, readiness and models

  // The custom path, ANTIGRAVITY_CLI_PATH, then the places every agent is looked for (with the
  // system's folders as AgentSearch::candidates takes them).
  static std::vector<std::string> executableCandidates(
      const std::optional<std::string>& customPath, const std::map<std::string, std::string>& environment,
      const std::filesystem::path& homeDirectory,
      const std::vector<std::filesystem::path>& systemFolders = AgentSearch::systemFolders());
  // Never fails: with no executable candidate it is "/usr/bin/env" with the prefix argument "agy".
  static Executable resolveExecutable(
      const std::optional<std::string>& customPath, const std::map<std::string, std::string>& environment,
      const std::filesystem::path& homeDirectory,
      const std::vector<std::filesystem::path>& systemFolders = AgentSearch::systemFolders());
  // The fixed start of every child's PATH (AgentSearch); the npm prefix comes from this process's
  // environment.
  static std::string searchPath(const std::filesystem::path& homeDirectory);
  static std::vector<Model> parseModels(std::string_view output);
  static Readiness readiness(int32_t versionStatus, std::string_view versionOutput,
                             std::optional<int32_t> modelsStatus, std::string_view modelsOutput,
                             const std::optional<std::string>& selectedModel);

  // MARK: Stream output and outcomes

  static StreamOutput parseStreamOutput(std::string_view standardOutput);
  static Outcome outcome(const StreamOutput& parsed, int32_t exitStatus, std::string_view standardError,
                         const std::optional<std::string>& requestedModel);
  static Outcome outcome(int32_t exitStatus, std::string_view standardOutput, std::string_view standardError,
                         const std::optional<std::string>& requestedModel);
  static std::optional<std::string> conciseError(std::string_view standardError);
  static std::string conciseMessage(std::string_view text);

  // MARK: Prompt runs and clean-up

  // Runs one prompt in a fresh private working folder and forgets the run's conversations
  // afterwards, also when the run was cancelled while the agent ran. Throws RunError for a failed
  // run, Cancelled when `stop` was requested (the agent is not started when that happened before),
  // and the callback's or the file system's error unchanged.
  static Response run(const std::string& prompt, const Options& options,
                      const std::filesystem::path& homeDirectory, const RunCallback& runProcess,
                      std::stop_token stop = {});
  static std::vector<std::string> arguments(const Options& options);
  static std::string settingsJSON();
  static std::string fullPrompt(std::string_view prompt);
  static std::string streamInput(std::string_view prompt);
  // Runs the agent through the shared agent runner (outputs in private files, no credentials of
  // other services in its environment). Never fails for an exit status: a run stopped by `stop`
  // returns what the agent wrote, so its conversations can still be forgotten. Throws when the
  // folder or files cannot be made, when the child cannot be launched, and Cancelled when `stop`
  // was requested before the launch.
  static ProcessOutput runProcess(const Executable& executable, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& standardInput,
                                  const std::optional<std::filesystem::path>& workingDirectory,
                                  const std::filesystem::path& homeDirectory, std::stop_token stop = {});
  // The clean-up notice, absent when every conversation was removed. Its child runs are not
  // cancellable.
  static std::optional<std::string> forgetConversations(const std::vector<std::string>& ids,
                                                        const std::filesystem::path& homeDirectory,
                                                        const RunCallback& runProcess);
  static bool isConversationID(std::string_view id);
  static std::vector<std::string> cleanArguments(std::string_view conversationID);
  static std::optional<std::filesystem::path> conversationArtifactsURL(
      std::string_view conversationID, const std::filesystem::path& homeDirectory);
  static bool cleanSucceeded(int32_t exitStatus, std::string_view output);

 private:
  static std::optional<std::string> nonEmpty(const std::optional<std::string>& text);
  static std::optional<std::string> firstLine(std::string_view text);
  static bool isPlainToken(std::string_view text);
  static Envelope envelope(const platform::Json& object);
  static int64_t intValue(const platform::Json* value);
  static std::string truncated(std::string_view text, std::size_t limit);
};

}  // namespace murmelvane
