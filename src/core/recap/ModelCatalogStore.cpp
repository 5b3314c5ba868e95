// The model catalogue: loading, migrations and setters.
#include "core/recap/ModelCatalogStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;
using platform::Text;

namespace {

constexpr const char* defaultActiveModel = "gemini-flash-latest";
constexpr const char* defaultActiveOpenAIModel = "gpt-5.4-nano";

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool isObjectOfObjects(const Json* value) {
  if (value == nullptr || !value->is_object()) return false;
  return std::all_of(value->begin(), value->end(), [](const Json& entry) { return entry.is_object(); });
}

// The strict reading of a models file: a value of another JSON type takes the default.
AIModelInfo stockModelInfo(const std::string& id, const Json& entry) {
  AIModelInfo model;
  model.id = id;
  model.displayName = textMember(entry, "displayName").value_or(id);
  model.provider = textMember(entry, "provider").value_or("gemini");
  auto number = [&](const char* key, double fallback) {
    const Json* value = member(entry, key);
    return value != nullptr && value->is_number() ? value->get<double>() : fallback;
  };
  model.audioInputPricePerMillion = number("audioInputPricePerMillion", 1.0);
  model.outputPricePerMillion = number("outputPricePerMillion", 2.5);
  model.temperature = number("temperature", 0.2);
  const Json* limit = member(entry, "maxOutputTokens");
  model.maxOutputTokens = 65536;
  if (limit != nullptr && limit->is_number_integer()) {
    model.maxOutputTokens = ModelCatalogStore::integerValue(limit, 65536);
  }
  return model;
}

std::vector<std::string> idsOf(const std::vector<AIModelInfo>& models) {
  std::vector<std::string> ids;
  for (const auto& model : models) ids.push_back(model.id);
  return ids;
}

Json customModelEntry(const AIModelInfo& model) {
  return Json{{"provider", model.provider},
              {"displayName", model.displayName},
              {"audioInputPricePerMillion", model.audioInputPricePerMillion},
              {"outputPricePerMillion", model.outputPricePerMillion},
              {"temperature", model.temperature},
              {"maxOutputTokens", model.maxOutputTokens}};
}

void reportWriteFailure(const std::string& why) {
  std::cout << "Failed to write model-settings.json: " << why << std::endl;
}

}  // namespace

ModelCatalogStore::ModelCatalogStore(std::optional<fs::path> stockFile,
                                     std::optional<fs::path> applicationSupport,
                                     platform::Preferences* preferences)
    : stockFile_(std::move(stockFile)),
      applicationSupport_(std::move(applicationSupport)),
      preferences_(preferences) {}

fs::path ModelCatalogStore::defaultStockFile() {
  return platform::Paths::resourcesDir() / "models.json";
}

fs::path ModelCatalogStore::settingsFile() const {
  return applicationSupport_.value_or(platform::Paths::applicationSupport()) / settingsFileName;
}

// MARK: Fixed tables

const ModelCatalog& ModelCatalogStore::builtInModelCatalog() {
  static const ModelCatalog catalog{
      defaultActiveModel,
      {AIModelInfo{"gemini-flash-latest", "Gemini Flash Latest", "gemini", 1.0, 3.0, 0.2, 65536}},
      defaultActiveOpenAIModel};
  return catalog;
}

const std::vector<std::pair<std::string, std::string>>& ModelCatalogStore::legacyModelAliases() {
  static const std::vector<std::pair<std::string, std::string>> aliases{
      {"gemini-3-flash-preview", "gemini-flash-latest"},
      {"gemini-2.5-flash", "gemini-flash-latest"},
      {"gemini-3.1-flash-lite-preview", "gemini-flash-lite-latest"},
      {"gemini-3.1-pro-preview", "gemini-pro-latest"},
  };
  return aliases;
}

std::optional<std::string> ModelCatalogStore::replacementForLegacyId(std::string_view id) {
  for (const auto& [legacy, replacement] : legacyModelAliases()) {
    if (legacy == id) return replacement;
  }
  return std::nullopt;
}

std::string ModelCatalogStore::currentModelId(std::string_view id) {
  return replacementForLegacyId(id).value_or(std::string(id));
}

// MARK: Lookups

AIModelInfo ModelCatalogStore::modelInfo(std::string_view id, const std::vector<AIModelInfo>& models) {
  for (const auto& model : models) {
    if (model.id == id) return model;
  }
  if (!models.empty()) return models.front();
  return builtInModelCatalog().models.front();
}

std::string ModelCatalogStore::pricingSummary(const AIModelInfo& model) {
  char text[96];
  std::snprintf(text, sizeof text, "$%.2f/$%.2f per 1M", model.audioInputPricePerMillion,
                model.outputPricePerMillion);
  return text;
}

std::string ModelCatalogStore::validatedModelId(const std::optional<std::string>& id,
                                                const std::string& fallback,
                                                const std::vector<std::string>& knownIds) {
  if (!id || id->empty()) return fallback;
  const std::string current = currentModelId(*id);
  if (std::find(knownIds.begin(), knownIds.end(), current) != knownIds.end()) return current;
  return fallback;
}

// MARK: Lenient values

double ModelCatalogStore::numberValue(const Json* value, double fallback) {
  if (value == nullptr) return fallback;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return fallback;
  const std::string text = value->get<std::string>();
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
      std::isspace(static_cast<unsigned char>(text.back()))) {
    return fallback;
  }
  // strtod follows the C locale here: the programs never change LC_NUMERIC.
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return fallback;
  return parsed;
}

std::int64_t ModelCatalogStore::integerValue(const Json* value, std::int64_t fallback) {
  if (value == nullptr) return fallback;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? fallback
               : static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double truncated = std::trunc(value->get<double>());
    if (!std::isfinite(truncated) || truncated >= 9.2233720368547758e18 || truncated < -9.2233720368547758e18)
      return fallback;
    return static_cast<std::int64_t>(truncated);
  }
  if (!value->is_string()) return fallback;
  const std::string text = value->get<std::string>();
  std::size_t start = 0;
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) ++start;
  if (start == text.size()) return fallback;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
  }
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return fallback;
  return parsed;
}

AIModelInfo ModelCatalogStore::customModelInfo(const std::string& id, const Json& entry) {
  AIModelInfo model;
  model.id = id;
  model.displayName = textMember(entry, "displayName").value_or(id);
  model.provider = textMember(entry, "provider").value_or("gemini");
  model.audioInputPricePerMillion = numberValue(member(entry, "audioInputPricePerMillion"), 0);
  model.outputPricePerMillion = numberValue(member(entry, "outputPricePerMillion"), 0);
  model.temperature = numberValue(member(entry, "temperature"), 0.2);
  model.maxOutputTokens = integerValue(member(entry, "maxOutputTokens"), 65536);
  return model;
}

AIModelInfo ModelCatalogStore::applyModelSettings(const Json& entry, AIModelInfo model) {
  model.temperature = numberValue(member(entry, "temperature"), model.temperature);
  model.maxOutputTokens = integerValue(member(entry, "maxOutputTokens"), model.maxOutputTokens);
  return model;
}

// MARK: Files

std::optional<ModelCatalog> ModelCatalogStore::parseModelsFile(const fs::path& path) {
  const auto read = JsonFile::readObject(path, platform::RegularFile::Links::follow);
  if (!read.isObject()) return std::nullopt;
  const Json* models = member(read.object, "models");
  if (!isObjectOfObjects(models) || models->empty()) return std::nullopt;
  ModelCatalog catalog;
  catalog.activeModelId = textMember(read.object, "active").value_or(defaultActiveModel);
  catalog.activeOpenAIModelId = textMember(read.object, "activeOpenAI").value_or(defaultActiveOpenAIModel);
  for (const auto& [id, entry] : models->items()) catalog.models.push_back(stockModelInfo(id, entry));
  return catalog;
}

std::optional<Json> ModelCatalogStore::loadModelSettings() const {
  const auto read = JsonFile::readObject(settingsFile(), platform::RegularFile::Links::follow);
  if (!read.isObject()) return std::nullopt;
  return read.object;
}

template <typename Change>
void ModelCatalogStore::updateModelSettings(Change change) const {
  const fs::path file = settingsFile();
  try {
    platform::PrivateFiles::createDirectories(file.parent_path());
    auto lock = platform::FileLock::forFile(file);
    const auto read = JsonFile::readObject(file, platform::RegularFile::Links::follow);
    if (read.status == JsonFile::Status::unreadable || read.status == JsonFile::Status::notObject) {
      // The user's models and selections in it would be lost: report and leave the file alone.
      reportWriteFailure(file.string() + " exists but " +
                         (read.status == JsonFile::Status::notObject
                              ? std::string("is not a JSON object")
                              : "could not be read (" + read.error + ")") +
                         "; it was left unchanged.");
      return;
    }
    Json settings = read.isObject() ? read.object : Json::object();
    const bool exists = read.isObject();
    if (!change(settings, exists)) return;
    JsonFile::writePretty(file, settings);
  } catch (const std::exception& error) {
    reportWriteFailure(error.what());
  }
}

// MARK: Load

ModelCatalog ModelCatalogStore::loadModelCatalog() const {
  const ModelCatalog stock = loadStockModelCatalog();
  migrateLegacyModelSettings(stock);
  migrateOpenAIModelDefault();
  migrateLegacyModelIdentifiers();
  return resolveModelCatalog(stock);
}

ModelCatalog ModelCatalogStore::loadStockModelCatalog() const {
  if (stockFile_) {
    if (auto catalog = parseModelsFile(*stockFile_)) return *catalog;
  }
  return builtInModelCatalog();
}

void ModelCatalogStore::migrateLegacyModelSettings(const ModelCatalog& stock) const {
  std::error_code error;
  if (fs::exists(fs::symlink_status(settingsFile(), error))) return;
  const auto legacy = parseModelsFile(settingsFile().parent_path() / "models.json");
  if (!legacy) return;

  Json modelSettings = Json::object();
  Json customModels = Json::object();
  std::vector<std::string> known = idsOf(stock.models);
  for (const AIModelInfo& model : legacy->models) {
    const auto stockModel =
        std::find_if(stock.models.begin(), stock.models.end(),
                     [&](const AIModelInfo& candidate) { return candidate.id == model.id; });
    if (stockModel != stock.models.end()) {
      Json entry = Json::object();
      if (std::abs(model.temperature - stockModel->temperature) > 0.0001)
        entry["temperature"] = model.temperature;
      if (model.maxOutputTokens != stockModel->maxOutputTokens)
        entry["maxOutputTokens"] = model.maxOutputTokens;
      if (!entry.empty()) modelSettings[model.id] = std::move(entry);
    } else if (replacementForLegacyId(model.id)) {
      continue;
    } else {
      customModels[model.id] = customModelEntry(model);
      known.push_back(model.id);
    }
  }

  updateModelSettings([&](Json& settings, bool exists) {
    if (exists) return false;  // written meanwhile by someone else
    settings["active"] = validatedModelId(legacy->activeModelId, stock.activeModelId, known);
    settings["activeOpenAI"] =
        validatedModelId(legacy->activeOpenAIModelId, stock.activeOpenAIModelId, known);
    if (!modelSettings.empty()) settings["modelSettings"] = modelSettings;
    if (!customModels.empty()) settings["customModels"] = customModels;
    return true;
  });
}

void ModelCatalogStore::migrateOpenAIModelDefault() const {
  std::unique_ptr<platform::Preferences> owned;
  platform::Preferences* preferences = preferences_;
  if (preferences == nullptr) {
    owned = std::make_unique<platform::Preferences>(platform::Preferences::appDomain);
    preferences = owned.get();
  }
  const auto stored = preferences->stringValue(openAIModelPreference);
  if (!stored || stored->empty()) return;

  bool settled = false;
  updateModelSettings([&](Json& settings, bool) {
    settled = true;
    if (settings.contains("activeOpenAI")) return false;
    settings["activeOpenAI"] = *stored;
    return true;
  });
  // The preference goes only once its value is safe in the file (or the file already had one).
  if (!settled) return;
  try {
    preferences->remove(openAIModelPreference);
  } catch (const std::exception&) {
    // Tried again at the next load.
  }
}

void ModelCatalogStore::migrateLegacyModelIdentifiers() const {
  if (!loadModelSettings()) return;
  updateModelSettings([&](Json& settings, bool exists) {
    if (!exists) return false;
    bool changed = false;
    if (const auto active = textMember(settings, "active")) {
      if (const auto replacement = replacementForLegacyId(*active)) {
        settings["active"] = *replacement;
        changed = true;
      }
    }
    Json* customModels = settings.contains("customModels") ? &settings["customModels"] : nullptr;
    if (isObjectOfObjects(customModels)) {
      for (const auto& [legacy, replacement] : legacyModelAliases()) {
        if (customModels->erase(legacy) > 0) changed = true;
      }
      if (changed && customModels->empty()) settings.erase("customModels");
    }
    return changed;
  });
}

ModelCatalog ModelCatalogStore::resolveModelCatalog(const ModelCatalog& stock) const {
  const auto settings = loadModelSettings();
  if (!settings) return stock;

  std::vector<AIModelInfo> models = stock.models;
  auto put = [&](const AIModelInfo& model) {
    const auto existing = std::find_if(models.begin(), models.end(),
                                       [&](const AIModelInfo& item) { return item.id == model.id; });
    if (existing != models.end()) {
      *existing = model;
    } else {
      models.push_back(model);
    }
  };
  if (const Json* custom = member(*settings, "customModels"); isObjectOfObjects(custom)) {
    for (const auto& [id, entry] : custom->items()) put(customModelInfo(id, entry));
  }
  if (const Json* overrides = member(*settings, "modelSettings"); isObjectOfObjects(overrides)) {
    for (const auto& [id, entry] : overrides->items()) {
      for (AIModelInfo& model : models) {
        if (model.id == id) model = applyModelSettings(entry, model);
      }
    }
  }
  const std::vector<std::string> known = idsOf(models);
  ModelCatalog catalog;
  catalog.activeModelId = validatedModelId(textMember(*settings, "active"), stock.activeModelId, known);
  catalog.activeOpenAIModelId =
      validatedModelId(textMember(*settings, "activeOpenAI"), stock.activeOpenAIModelId, known);
  std::sort(models.begin(), models.end(), [](const AIModelInfo& a, const AIModelInfo& b) {
    return a.provider != b.provider ? a.provider < b.provider : a.id < b.id;
  });
  catalog.models = std::move(models);
  return catalog;
}

// MARK: Setters

void ModelCatalogStore::setModelSetting(const std::string& value, const std::string& key) const {
  updateModelSettings([&](Json& settings, bool) {
    settings[key] = value;
    return true;
  });
}

void ModelCatalogStore::setActiveModel(const std::string& id) const {
  setModelSetting(id, "active");
}

void ModelCatalogStore::setActiveOpenAIModel(const std::string& id) const {
  setModelSetting(id, "activeOpenAI");
}

void ModelCatalogStore::addCustomModel(const std::string& id, const std::string& provider,
                                       const std::string& selectionKey,
                                       const std::string& displayName) const {
  const std::string trimmed = Text::trim(id);
  if (trimmed.empty()) return;
  updateModelSettings([&](Json& settings, bool) {
    Json customModels = settings.contains("customModels") && settings["customModels"].is_object()
                            ? settings["customModels"]
                            : Json::object();
    if (!customModels.contains(trimmed)) {
      customModels[trimmed] =
          Json{{"provider", provider},       {"displayName", displayName}, {"audioInputPricePerMillion", 0},
               {"outputPricePerMillion", 0}, {"temperature", 0.2},         {"maxOutputTokens", 65536}};
    }
    settings["customModels"] = std::move(customModels);
    settings[selectionKey] = trimmed;
    return true;
  });
}

void ModelCatalogStore::setModelSettings(const std::string& modelId, std::optional<double> temperature,
                                         std::optional<std::int64_t> maxOutputTokens) const {
  updateModelSettings([&](Json& settings, bool) {
    Json overrides = settings.contains("modelSettings") && settings["modelSettings"].is_object()
                         ? settings["modelSettings"]
                         : Json::object();
    Json entry =
        overrides.contains(modelId) && overrides[modelId].is_object() ? overrides[modelId] : Json::object();
    if (temperature) entry["temperature"] = *temperature;
    if (maxOutputTokens) entry["maxOutputTokens"] = *maxOutputTokens;
    overrides[modelId] = std::move(entry);
    settings["modelSettings"] = std::move(overrides);
    return true;
  });
}

}  // namespace murmelvane
