// Discovery, validation and resolution of the downloaded Whisper models.
#include "core/transcription/WhisperModelLibrary.h"

#include <system_error>

#include "core/transcription/WhisperModelVariant.h"

namespace murmelvane {
namespace fs = std::filesystem;
using platform::WhisperModelStore;

WhisperModelLibrary::WhisperModelLibrary(platform::Preferences& preferences,
                                         std::function<fs::path()> dataDirectory,
                                         platform::WhisperModelCatalogue catalogue)
    : preferences_(preferences), dataDirectory_(std::move(dataDirectory)), catalogue_(std::move(catalogue)) {}

fs::path WhisperModelLibrary::modelsBase() const {
  return WhisperModelStore::modelsBase(dataDirectory_());
}

fs::path WhisperModelLibrary::expectedModelFolder(const std::string& modelId) const {
  return WhisperModelStore::modelFolder(modelsBase(), modelId);
}

WhisperModelPaths::Paths WhisperModelLibrary::storedModelPaths() const {
  return WhisperModelPaths::read(preferences_);
}

std::optional<std::string> WhisperModelLibrary::modelIntegrityIssue(const fs::path& folder,
                                                                    const std::string& modelId) const {
  return WhisperModelStore::integrityIssue(folder, modelId, catalogue_);
}

WhisperModelPaths::Paths WhisperModelLibrary::discoverDownloadedModelFolders() const {
  WhisperModelPaths::Paths found;
  for (const auto& variant : WhisperModelVariant::catalogue()) {
    const fs::path folder = expectedModelFolder(variant.id);
    if (!modelIntegrityIssue(folder, variant.id)) found[variant.id] = folder.string();
  }
  return found;
}

WhisperModelLibrary::Refresh WhisperModelLibrary::refreshDownloadedModels(
    bool validateFiles, const std::function<bool(const std::string&)>& excluded) {
  Refresh refresh;
  const auto isExcluded = [&](const std::string& id) { return excluded && excluded(id); };
  const auto stored = storedModelPaths();
  if (!validateFiles) {
    for (const auto& [id, path] : stored) {
      if (!isExcluded(id)) refresh.downloadedModels.insert(id);
    }
    return refresh;
  }
  WhisperModelPaths::Paths kept;
  for (const auto& [id, path] : stored) {
    if (isExcluded(id)) continue;
    std::error_code error;
    if (!fs::exists(path, error)) continue;
    if (modelIntegrityIssue(path, id)) {
      refresh.warnings.push_back("⚠️ Ignoring incomplete Whisper model " + id + " at " + path);
      continue;
    }
    kept[id] = path;
  }
  for (const auto& [id, path] : discoverDownloadedModelFolders()) {
    if (!isExcluded(id)) kept[id] = path;
  }
  try {
    WhisperModelPaths::write(preferences_, kept);
  } catch (const Error& error) {
    // The innermost cause names the refusal itself ("…the lock file … is a FIFO"), not only the key.
    const Error* cause = &error;
    while (cause->underlying() != nullptr) cause = cause->underlying();
    refresh.warnings.push_back("⚠️ Could not record the Whisper model folders: " + cause->description());
    refresh.recordFailure = cause->description();
  }
  for (const auto& [id, path] : kept) refresh.downloadedModels.insert(id);
  return refresh;
}

std::string WhisperModelLibrary::resolvedModelId(const std::optional<std::string>& preferred,
                                                 const std::optional<std::string>& selected,
                                                 const std::set<std::string>& downloadedModels) {
  const std::string candidate =
      preferred ? *preferred : selected.value_or(WhisperModelVariant::defaultModelId);
  if (downloadedModels.contains(candidate)) return candidate;
  for (const auto& variant : WhisperModelVariant::catalogue()) {
    if (downloadedModels.contains(variant.id)) return variant.id;
  }
  if (!downloadedModels.empty()) return *downloadedModels.begin();
  return candidate;
}

}  // namespace murmelvane
