// The application's downloaded Whisper models: where each catalogue model's folder is, which folders
// are complete, the validated record of model folders in the preferences, and which model a
// transcription uses. Plain work over the disk and the preferences; blocks (a completeness check
// hashes the model file once per process), so the application runs it off the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/transcription/WhisperModelPaths.h"
#include "platform/Preferences.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane {

class WhisperModelLibrary {
 public:
  // `preferences` is the application's domain; `dataDirectory` is read at each use.
  WhisperModelLibrary(platform::Preferences& preferences,
                      std::function<std::filesystem::path()> dataDirectory,
                      platform::WhisperModelCatalogue catalogue);

  std::filesystem::path modelsBase() const;
  std::filesystem::path expectedModelFolder(const std::string& modelId) const;
  WhisperModelPaths::Paths storedModelPaths() const;
  std::optional<std::string> modelIntegrityIssue(const std::filesystem::path& folder,
                                                 const std::string& modelId) const;
  const platform::WhisperModelCatalogue& catalogue() const { return catalogue_; }

  // The catalogue models whose expected folders are complete, in catalogue order.
  WhisperModelPaths::Paths discoverDownloadedModelFolders() const;

  struct Refresh {
    std::set<std::string> downloadedModels;
    std::vector<std::string> warnings;  // "⚠️ Ignoring incomplete Whisper model <id> at <path>"
    // Why the folders found could not be stored back (a lock in the way, a full disk): the models
    // are there, but a load that reads the stored record does not find them.
    std::optional<std::string> recordFailure;
  };
  // Without validation: the stored ids. With it: the stored entries whose folders are complete, plus the
  // discovered folders (which win), stored back as whisper_model_paths. Ids for which `excluded` holds
  // are left out of both (a model that cannot load). Nothing on disk is deleted. A preferences write
  // that fails is reported among the warnings.
  Refresh refreshDownloadedModels(bool validateFiles,
                                  const std::function<bool(const std::string&)>& excluded = {});

  // The preferred id, else `selected`, else the default, when downloaded; else the first downloaded
  // catalogue model in catalogue order; else the smallest downloaded id; else that candidate.
  static std::string resolvedModelId(const std::optional<std::string>& preferred,
                                     const std::optional<std::string>& selected,
                                     const std::set<std::string>& downloadedModels);

 private:
  platform::Preferences& preferences_;
  std::function<std::filesystem::path()> dataDirectory_;
  platform::WhisperModelCatalogue catalogue_;
};

}  // namespace murmelvane
