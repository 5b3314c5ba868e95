// The tool's Whisper model choice, completeness checks, shared download and recorded model paths.
#include "cli/transcribe/CLIWhisperModels.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "cli/Config.h"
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

using Table = std::map<std::string, std::string, std::less<>>;

const Table& aliases() {
  static const Table table = {{"large-v3-turbo", "openai_whisper-large-v3-v20240930"},
                              {"large-v3", "openai_whisper-large-v3"},
                              {"large-v2", "openai_whisper-large-v2"},
                              {"small", "openai_whisper-small"},
                              {"base", "openai_whisper-base"},
                              {"tiny", "openai_whisper-tiny"}};
  return table;
}

const Table& displayNames() {
  static const Table table = {{"openai_whisper-large-v3-v20240930", "Large V3 Turbo"},
                              {"openai_whisper-large-v3-v20240930_626MB", "Large V3 Turbo (Compressed)"},
                              {"openai_whisper-large-v3", "Large V3"},
                              {"openai_whisper-large-v2", "Large V2"},
                              {"openai_whisper-small", "Small"},
                              {"openai_whisper-base", "Base"},
                              {"openai_whisper-tiny", "Tiny"}};
  return table;
}

const Table& sizeDescriptions() {
  static const Table table = {{"openai_whisper-large-v3-v20240930", "~1.5 GB"},
                              {"openai_whisper-large-v3-v20240930_626MB", "~626 MB"},
                              {"openai_whisper-large-v3", "~3 GB"},
                              {"openai_whisper-large-v2", "~3 GB"},
                              {"openai_whisper-small", "~500 MB"},
                              {"openai_whisper-base", "~150 MB"},
                              {"openai_whisper-tiny", "~75 MB"}};
  return table;
}

std::optional<std::string> lookUp(const Table& table, std::string_view key) {
  const auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::vector<platform::Preferences*> preferenceStores(platform::Preferences& app,
                                                     platform::Preferences& tool) {
  return {&app, &tool};
}

}  // namespace

const std::vector<std::string>& CLIWhisperModels::preferenceOrder() {
  static const std::vector<std::string> order = {"openai_whisper-large-v3-v20240930",
                                                 "openai_whisper-large-v3-v20240930_626MB",
                                                 "openai_whisper-large-v3",
                                                 "openai_whisper-large-v2",
                                                 "openai_whisper-small",
                                                 "openai_whisper-base",
                                                 "openai_whisper-tiny"};
  return order;
}

std::optional<std::string> CLIWhisperModels::alias(std::string_view name) {
  return lookUp(aliases(), name);
}
std::optional<std::string> CLIWhisperModels::displayName(std::string_view modelId) {
  return lookUp(displayNames(), modelId);
}
std::optional<std::string> CLIWhisperModels::sizeDescription(std::string_view modelId) {
  return lookUp(sizeDescriptions(), modelId);
}

fs::path CLIWhisperModels::modelsBaseDirectory() {
  return Config::dataDirectory() / "whisper-models";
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
    const bool accepted =
        displayName(id).has_value() || id.starts_with("openai_whisper-") || id.starts_with("distil-whisper_");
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
      platform::Json paths = platform::Json::object();
      if (auto stored = store->dictionaryValue(modelPathsKey)) {
        bool allText = true;
        for (const auto& [key, value] : stored->items()) allText = allText && value.is_string();
        if (allText) paths = *stored;
      }
      paths[modelId] = folder.string();
      store->setJson(modelPathsKey, paths);
    } catch (const Error&) {
      // A store that cannot be written (a damaged file) is skipped; the other still learns the path.
    }
  }
}

CLIWhisperModels::PreparedModel CLIWhisperModels::prepare(const ModelPlan& plan, bool /*json*/) {
  const fs::path base = modelsBaseDirectory();
  const fs::path folder = expectedModelFolder(plan.id);
  auto catalogue = platform::WhisperModelCatalogue::load();
  if (!WhisperModelStore::integrityIssue(folder, plan.id, catalogue)) {
    persistModelPath(plan.id, folder);
    return {plan.id, plan.displayName, folder};
  }

  std::error_code error;
  fs::create_directories(base, error);
  if (error) {
    throw platform::WhisperModelError(
        platform::WhisperModelError::fileSystem,
        "The models folder " + base.string() + " could not be created: " + error.message() + ".");
  }
  // The other program may be downloading the same model; its partial file must survive.
  auto lock = WhisperModelStore::lockModel(base, plan.id);
  if (!WhisperModelStore::integrityIssue(folder, plan.id, catalogue)) {
    persistModelPath(plan.id, folder);
    return {plan.id, plan.displayName, folder};
  }
  // Nothing is removed for a file that no download could replace with a verified copy.
  const auto fileName = WhisperModelStore::ggmlFileName(plan.id);
  const auto pinned = fileName ? catalogue.file(*fileName) : std::nullopt;
  platform::HttpClient http;
  if (!fileName || !pinned || !pinned->isPinned()) {
    if (fileName && fs::symlink_status(folder / *fileName, error).type() != fs::file_type::not_found) {
      throw CLIWhisperModelError::corrupt(plan.id,
                                          *WhisperModelStore::integrityIssue(folder, plan.id, catalogue));
    }
    // Refuses with the reason before any request.
    WhisperModelStore::download(plan.id, base, catalogue, http, WhisperModelStore::hubBaseURL());
  }
  if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) fs::remove_all(folder, error);

  const fs::path downloaded =
      WhisperModelStore::download(plan.id, base, catalogue, http, WhisperModelStore::hubBaseURL());
  if (const auto issue = WhisperModelStore::integrityIssue(downloaded, plan.id, catalogue)) {
    fs::remove_all(downloaded, error);
    throw CLIWhisperModelError::corrupt(plan.id, *issue);
  }
  lock.unlock();
  persistModelPath(plan.id, downloaded);
  return {plan.id, plan.displayName, downloaded};
}

}  // namespace murmelvane::cli
