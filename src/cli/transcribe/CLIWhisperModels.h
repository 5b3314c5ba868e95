// The tool's choice of a Whisper model (requested name, the application's choice, what is on disk,
// the default), the completeness of model folders, download into the models folder the application
// shares, and the record of model folders in the preferences both programs read.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/Error.h"
#include "platform/speech/WhisperModelDownloadProgress.h"

namespace murmelvane::cli {

class CLIWhisperModelError : public Error {
 public:
  enum Code { unknownModel = 1, corruptModel = 2 };
  static CLIWhisperModelError unknown(const std::string& name);
  static CLIWhisperModelError corrupt(const std::string& modelId, const std::string& issue);

 private:
  CLIWhisperModelError(Code code, std::string description)
      : Error("CLIWhisperModelError", code, std::move(description)) {}
};

struct CLIWhisperModels {
  // The recognizer engine's name, as the texts show it.
  static constexpr const char* engineName = "whisper.cpp";
  static constexpr const char* defaultModelId = WhisperModelVariant::defaultModelId;
  static constexpr const char* modelKey = PreferenceKeys::whisperModel;
  static constexpr const char* modelPathsKey = PreferenceKeys::whisperModelPaths;

  struct ModelPlan {
    std::string id;
    std::string displayName;
    std::string sizeDescription;
    bool operator==(const ModelPlan&) const = default;
  };
  struct PreparedModel {
    std::string id;
    std::string displayName;
    std::filesystem::path folderURL;
  };

  // The built-in ids in the order of preference, and the three tables.
  static const std::vector<std::string>& preferenceOrder();
  static std::optional<std::string> alias(std::string_view name);
  static std::optional<std::string> displayName(std::string_view modelId);
  static std::optional<std::string> sizeDescription(std::string_view modelId);

  // "whisper-models" in the data directory (read at each call).
  static std::filesystem::path modelsBaseDirectory();

  // The plan for a requested name (trimmed; an alias, a built-in id, or any "openai_whisper-" or
  // "distil-whisper_" id made of letters, digits, ".", "_" and "-"), else the application's complete choice,
  // the tool's complete choice, the first complete model on disk, the default. Throws CLIWhisperModelError
  // unknownModel.
  static ModelPlan resolve(const std::optional<std::string>& requested);
  static bool isDownloaded(const ModelPlan& plan);
  // A complete copy on disk, downloaded when needed under the model's shared lock (resuming an
  // interrupted download), its folder then recorded under whisper_model_paths. A copy that fails its
  // check is set aside (never deleted) with a warning on standard error saying what was wrong, and,
  // without `json`, a line there once a verified copy replaced it; else it writes nothing itself; a
  // download reports to `onProgress`. Throws
  // CLIWhisperModelError corruptModel, platform::WhisperModelError or platform::HttpError; a data
  // folder used before that is missing throws DataDirectoryUse::missing(), creating nothing.
  static PreparedModel prepare(const ModelPlan& plan, bool json,
                               const platform::WhisperModelDownloadProgressHandler& onProgress = {});

  // The report of a model download that failed (an error of `prepare`): the host, that the model
  // could not be downloaded, and how to go on without it (the file put into the models folder by
  // hand, or a model already there). nullopt for a failure of another kind.
  static std::optional<std::string> downloadFailure(const ModelPlan& plan, const std::exception& error);
  // What transcribe and live report for any error of `prepare`: "Could not prepare Whisper model: "
  // and the download report, or the error's description for a failure of another kind.
  static std::string preparationFailure(const ModelPlan& plan, const std::exception& error);
  static constexpr std::string_view preparationFailureLead = "Could not prepare Whisper model:";

  // Steps, public for tests.
  static std::filesystem::path expectedModelFolder(std::string_view modelId);
  static std::optional<std::string> modelIntegrityIssue(const std::filesystem::path& folder,
                                                        std::string_view modelId);
  static std::optional<std::string> preferredAppModelId();
  static std::vector<std::string> downloadedModelIds();
  static std::optional<std::string> firstDownloadedModelId();
  static void persistModelPath(const std::string& modelId, const std::filesystem::path& folder);
};

}  // namespace murmelvane::cli
