// The tool's Whisper model choice, completeness checks, shared download and recorded model paths.
#include "cli/transcribe/CLIWhisperModels.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "cli/Output.h"
#include "cli/sessions/RecordingFolders.h"
#include "core/session/SettingsFile.h"
#include "core/transcription/WhisperModelPaths.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Text.h"
#include "platform/speech/WhisperModelStore.h"

namespace murmelvane::cli {
namespace fs = std::filesystem;
using platform::Text;
using platform::WhisperModelStore;

CLIWhisperModelError CLIWhisperModelError::unknown(const std::string& name) {
  return CLIWhisperModelError(unknownModel,
                              "Unknown Whisper model: " + name +
                                  ". Use tiny, base, small, large-v2, large-v3-turbo, large-v3, or a " +
                                  CLIWhisperModels::engineName + " model id.");
}

CLIWhisperModelError CLIWhisperModelError::corrupt(const std::string& modelId, const std::string& issue) {
  return CLIWhisperModelError(corruptModel,
                              "Whisper model " + modelId + " is incomplete or corrupted (" + issue + ").");
}

namespace {

std::vector<platform::Preferences*> preferenceStores(platform::Preferences& app,
                                                     platform::Preferences& tool) {
  return {&app, &tool};
}

}  // namespace

const std::vector<std::string>& CLIWhisperModels::preferenceOrder() {
  return WhisperModelVariant::toolPreferenceOrder();
}

std::optional<std::string> CLIWhisperModels::alias(std::string_view name) {
  return WhisperModelVariant::alias(name);
}

std::optional<std::string> CLIWhisperModels::displayName(std::string_view modelId) {
  if (const auto* variant = WhisperModelVariant::find(modelId)) return variant->displayName;
  return std::nullopt;
}

std::optional<std::string> CLIWhisperModels::sizeDescription(std::string_view modelId) {
  if (const auto* variant = WhisperModelVariant::find(modelId)) return variant->size;
  return std::nullopt;
}

fs::path CLIWhisperModels::modelsBaseDirectory() {
  return WhisperModelStore::modelsBase(SettingsFile::dataDirectory());
}

fs::path CLIWhisperModels::expectedModelFolder(std::string_view modelId) {
  return WhisperModelStore::modelFolder(modelsBaseDirectory(), modelId);
}

std::optional<std::string> CLIWhisperModels::modelIntegrityIssue(const fs::path& folder,
                                                                 std::string_view modelId) {
  return WhisperModelStore::integrityIssue(folder, modelId, platform::WhisperModelCatalogue::load());
}

CLIWhisperModels::ModelPlan CLIWhisperModels::resolve(const std::optional<std::string>& requested) {
  const std::string name = requested ? Text::trim(*requested) : std::string();
  std::string id;
  if (!name.empty()) {
    id = alias(name).value_or(name);
    // A name becomes a folder name and part of a download address: only plain names are accepted.
    const bool accepted = displayName(id).has_value() ||
                          ((id.starts_with("openai_whisper-") || id.starts_with("distil-whisper_")) &&
                           WhisperModelStore::isValidModelId(id));
    if (!accepted) throw CLIWhisperModelError::unknown(name);
  } else if (auto preferred = preferredAppModelId()) {
    id = *preferred;
  } else if (auto downloaded = firstDownloadedModelId()) {
    id = *downloaded;
  } else {
    id = defaultModelId;
  }
  return ModelPlan{id, displayName(id).value_or(id), sizeDescription(id).value_or("unknown size")};
}

bool CLIWhisperModels::isDownloaded(const ModelPlan& plan) {
  return !modelIntegrityIssue(expectedModelFolder(plan.id), plan.id).has_value();
}

std::optional<std::string> CLIWhisperModels::preferredAppModelId() {
  platform::Preferences app(platform::Preferences::appDomain);
  platform::Preferences tool(platform::Preferences::cliDomain);
  for (auto* store : preferenceStores(app, tool)) {
    const std::string id = Text::trim(store->stringValue(modelKey).value_or(""));
    if (!id.empty() && !modelIntegrityIssue(expectedModelFolder(id), id)) return id;
  }
  return std::nullopt;
}

std::vector<std::string> CLIWhisperModels::downloadedModelIds() {
  std::vector<std::string> ids;
  const fs::path repository = WhisperModelStore::repositoryFolder(modelsBaseDirectory());
  std::error_code error;
  fs::directory_iterator it(repository, error);
  if (error) return ids;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || name.find(".corrupt") != std::string::npos) continue;
    if (!modelIntegrityIssue(entry.path(), name)) ids.push_back(name);
  }
  return ids;
}

std::optional<std::string> CLIWhisperModels::firstDownloadedModelId() {
  const auto ids = downloadedModelIds();
  if (ids.empty()) return std::nullopt;
  for (const auto& id : preferenceOrder()) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return id;
  }
  return *std::min_element(ids.begin(), ids.end());
}

void CLIWhisperModels::persistModelPath(const std::string& modelId, const fs::path& folder) {
  platform::Preferences app(platform::Preferences::appDomain);
  platform::Preferences tool(platform::Preferences::cliDomain);
  for (auto* store : preferenceStores(app, tool)) {
    try {
      WhisperModelPaths::record(*store, modelId, folder);
    } catch (const Error&) {
      // A store that cannot be written (a damaged file) is skipped; the other still learns the path.
    }
  }
}

std::optional<std::string> CLIWhisperModels::downloadFailure(const ModelPlan& plan, const std::exception& error) {
  const auto* failure = dynamic_cast<const Error*>(&error);
  const auto* model = dynamic_cast<const platform::WhisperModelError*>(&error);
  const bool download =
      dynamic_cast<const platform::HttpError*>(&error) != nullptr ||
      (model && (model->code() == platform::WhisperModelError::downloadFailed ||
                 model->code() == platform::WhisperModelError::incomplete));
  const auto file = WhisperModelStore::ggmlFileName(plan.id);
  if (!download || !file || !failure) return std::nullopt;
  const std::string description = failure->description();

  const std::string hub = WhisperModelStore::hubBaseURL();
  std::string message = "The Whisper model " + plan.displayName + " (" + plan.id +
                        ") could not be downloaded from " + WhisperModelStore::hubHost(hub) + ": " + description;
  if (!message.ends_with(".")) message += ".";
  message += " " +
             WhisperModelStore::manualDownloadAdvice(plan.id, expectedModelFolder(plan.id), hub,
                                                     platform::WhisperModelCatalogue::load()) +
             ", or pick a model that is already on this computer";
  const auto onDisk = downloadedModelIds();
  if (onDisk.empty()) return message + " (there is none yet).";
  return message + " with --model " + Text::join(onDisk, " or --model ") + ".";
}

std::string CLIWhisperModels::preparationFailure(const ModelPlan& plan, const std::exception& error) {
  std::string description;
  if (auto download = downloadFailure(plan, error)) {
    description = std::move(*download);
  } else if (const auto* own = dynamic_cast<const Error*>(&error)) {
    description = own->description();
  } else {
    description = error.what();
  }
  return std::string(preparationFailureLead) + " " + description;
}

CLIWhisperModels::PreparedModel CLIWhisperModels::prepare(
    const ModelPlan& plan, bool json, const platform::WhisperModelDownloadProgressHandler& onProgress) {
  // The models lie in the data folder: one used before that is missing now is not made anew for a
  // download (its disk may not be connected).
  const fs::path base = WhisperModelStore::modelsBase(
      RecordingFolders::preparedDataDirectory(DataDirectoryUse::Purpose::modelDownload));
  const auto catalogue = platform::WhisperModelCatalogue::load();
  // A copy on disk that no download could replace with a verified one is reported, never removed.
  const fs::path expected = expectedModelFolder(plan.id);
  if (const auto issue = WhisperModelStore::integrityIssue(expected, plan.id, catalogue)) {
    const auto file = WhisperModelStore::modelFile(expected, plan.id);
    const auto pinned = file ? catalogue.file(file->filename().string()) : std::nullopt;
    std::error_code error;
    if (file && (!pinned || !pinned->isPinned()) &&
        fs::symlink_status(*file, error).type() != fs::file_type::not_found) {
      throw CLIWhisperModelError::corrupt(plan.id, *issue);
    }
  }
  // A copy that fails its check is set aside, never deleted (it may be the one the user put there),
  // and what was wrong with it is said before the download that replaces it; that it was replaced is
  // said once it was.
  const auto setAside = WhisperModelStore::setAsideFailedCopy(base, plan.id, catalogue);
  if (setAside) printWarning(setAside->description() + ".");
  platform::HttpClient http;
  const fs::path folder = WhisperModelStore::ensureDownloaded(plan.id, base, catalogue, http,
                                                              WhisperModelStore::hubBaseURL(), onProgress);
  if (const auto issue = WhisperModelStore::integrityIssue(folder, plan.id, catalogue)) {
    throw CLIWhisperModelError::corrupt(plan.id, *issue);
  }
  if (setAside && !json) std::cerr << "A verified copy was downloaded in its place.\n" << std::flush;
  persistModelPath(plan.id, folder);
  return {plan.id, plan.displayName, folder};
}

}  // namespace murmelvane::cli
