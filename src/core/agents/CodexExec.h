// Rules for running the Codex command-line agent as a plain text model: its command line and
// isolation overrides, login and speed-tier parsing, the concise failure line and the failure log.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Json.h"

namespace murmelvane {

// Static members only. Everything is a pure function of its arguments except appendFailureLog,
// which writes a file; nothing keeps state, so every member may be called from any thread.
struct CodexExec {
  CodexExec() = delete;

  enum class LoginKind { chatGPT, apiKey, unknown };
  // "chatGPT", "apiKey", "unknown".
  static std::string rawValue(LoginKind kind);
  // Matches only exactly, case included.
  static std::optional<LoginKind> loginKindFromRawValue(std::string_view raw);

  // The settings of one run. Each value is trimmed of white space and line breaks and stored as
  // absent when nothing is left.
  class Options {
   public:
    explicit Options(std::optional<std::string> model = std::nullopt,
                     std::optional<std::string> reasoningEffort = std::nullopt,
                     std::optional<std::string> serviceTier = std::nullopt,
                     std::optional<std::string> outputPath = std::nullopt);

    const std::optional<std::string>& model() const { return model_; }
    const std::optional<std::string>& reasoningEffort() const { return reasoningEffort_; }
    const std::optional<std::string>& serviceTier() const { return serviceTier_; }
    const std::optional<std::string>& outputPath() const { return outputPath_; }

    // The options of the retry after a refused tier. Without a tier of ours the refused one came
    // from the user's own configuration, so the retry overrides it with "default".
    Options withoutServiceTier() const;

    bool operator==(const Options&) const = default;

   private:
    std::optional<std::string> model_;
    std::optional<std::string> reasoningEffort_;
    std::optional<std::string> serviceTier_;
    std::optional<std::string> outputPath_;
  };

  // Thrown by arguments() when a model, effort or tier holds a character that could change what
  // the agent's configuration override means.
  class UnsafeOptionError : public Error {
   public:
    UnsafeOptionError(const std::string& what, const std::string& value);
  };

  // A stored login kind that is none of the raw values.
  class LoginKindDecodingError : public Error {
   public:
    explicit LoginKindDecodingError(const std::string& value);
  };

  struct ServiceTier {
    std::string id;
    std::string label;
  };
  static const std::vector<ServiceTier>& selectableServiceTiers();

  // The argument vector of one run, without the executable. Throws UnsafeOptionError when the
  // model, the reasoning effort or the service tier holds anything but letters, digits and ._:/@-
  static std::vector<std::string> arguments(const Options& options,
                                            const std::vector<std::string>& isolation);
  // Whether a model, effort or tier value may be passed to the agent (letters, digits, ._:/@-).
  static bool isSafeOptionValue(std::string_view value);

  // The overrides that switch off the agent's plugins, hooks, apps, notifications and every
  // extension server that the user's configuration declares.
  static std::vector<std::string> isolationArguments(const std::optional<std::string>& userConfig);
  static std::vector<std::string> mcpServerNames(std::string_view config);
  static std::filesystem::path userConfigURL(const std::map<std::string, std::string>& environment,
                                             const std::filesystem::path& homeDirectory);

  static bool isLoggedIn(int32_t exitStatus, std::string_view output);
  static LoginKind loginKind(std::string_view status);

  static std::string displayName(std::string_view serviceTier);
  static bool isServiceTier(std::string_view tier, LoginKind availableFor);
  static std::optional<std::string> rejectedServiceTier(std::string_view text);
  static std::string serviceTierFallbackNotice(std::string_view rejectedTier, LoginKind login);

  static std::optional<std::string> conciseError(std::string_view output,
                                                 const std::optional<std::string>& prompt);
  static std::string redactingPrompt(const std::optional<std::string>& prompt, std::string_view text);

  // Appends one block to the log; returns logURL when it was written, else sets `problem` (when
  // given) to why not, for a caller with no log of its own to say it. Never throws. The folders
  // it creates are 0700 and a new log file 0600, since the output may quote meeting text.
  static std::optional<std::filesystem::path> appendFailureLog(std::string_view output,
                                                               const std::vector<std::string>& arguments,
                                                               const std::optional<std::string>& prompt,
                                                               const std::filesystem::path& logURL,
                                                               std::chrono::system_clock::time_point now,
                                                               std::string* problem = nullptr);
  // "codex.log" in the log folder.
  static std::filesystem::path defaultFailureLogURL();

  static constexpr std::uintmax_t failureLogSizeLimit = 524288;

 private:
  struct KeyComponent {
    std::string text;
    bool quoted = false;  // a quoted component that is not an addressable name; equals nothing
    bool operator==(const KeyComponent&) const = default;
  };

  static std::optional<std::string> nonEmpty(const std::optional<std::string>& text);
  static bool isAddressableKey(std::string_view text);
  static std::vector<KeyComponent> dottedKeys(std::string_view text);
  static std::optional<std::string> serviceErrorMessage(std::string_view json);
};

void to_json(platform::Json& json, CodexExec::LoginKind kind);
void from_json(const platform::Json& json, CodexExec::LoginKind& kind);

}  // namespace murmelvane
