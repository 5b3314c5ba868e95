// The model catalogue's files and rules, shared by both programs: the stock catalogue (the bundled
// models.json, else one built-in model), the user's model-settings.json in the Application Support
// folder with its selections, custom models and overrides, the migrations of older forms (a legacy
// models.json, the preference openai_model, retired Gemini ids), and the setters of the settings page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/preferences/PreferenceKeys.h"
#include "core/recap/ModelCatalog.h"
#include "platform/Json.h"
#include "platform/Preferences.h"

namespace murmelvane {

// Every call reads the files afresh; nothing is cached. Writers hold the settings file's lock from
// reading to replacing it, so the settings page and the pipeline never lose each other's change. A
// model-settings.json that exists but cannot be read as an object counts as absent for reading and
// is never replaced: a writer reports it and leaves it alone. Callable from any thread.
class ModelCatalogStore {
 public:
  static constexpr const char* settingsFileName = "model-settings.json";
  static constexpr const char* openAIModelPreference = PreferenceKeys::openAIModel;

  // The bundled models.json, the Application Support folder and the application's preferences by
  // default; tests give their own.
  explicit ModelCatalogStore(std::optional<std::filesystem::path> stockFile = defaultStockFile(),
                             std::optional<std::filesystem::path> applicationSupport = std::nullopt,
                             platform::Preferences* preferences = nullptr);

  static std::filesystem::path defaultStockFile();
  std::filesystem::path settingsFile() const;

  // The effective catalogue: stock catalogue, the three migrations, then the user's settings.
  ModelCatalog loadModelCatalog() const;

  // The model with the id, else the list's first model, else the built-in default model.
  static AIModelInfo modelInfo(std::string_view id, const std::vector<AIModelInfo>& models);
  // "$1.00/$3.00 per 1M".
  static std::string pricingSummary(const AIModelInfo& model);
  static const ModelCatalog& builtInModelCatalog();

  // Setters of the settings page; failures are printed ("Failed to write model-settings.json: …").
  void setActiveModel(const std::string& id) const;
  void setActiveOpenAIModel(const std::string& id) const;
  void addCustomModel(const std::string& id, const std::string& provider, const std::string& selectionKey,
                      const std::string& displayName) const;
  void setModelSettings(const std::string& modelId, std::optional<double> temperature,
                        std::optional<std::int64_t> maxOutputTokens) const;

  // (legacy id, replacement id), in table order.
  static const std::vector<std::pair<std::string, std::string>>& legacyModelAliases();
  // The replacement of a retired id; nullopt for any other id (compared exactly).
  static std::optional<std::string> replacementForLegacyId(std::string_view id);
  // The id itself, or its replacement when it is retired.
  static std::string currentModelId(std::string_view id);

  // The steps of a load and their file operations.
  ModelCatalog loadStockModelCatalog() const;
  void migrateLegacyModelSettings(const ModelCatalog& stock) const;
  void migrateOpenAIModelDefault() const;
  void migrateLegacyModelIdentifiers() const;
  ModelCatalog resolveModelCatalog(const ModelCatalog& stock) const;
  // A models file (the stock one or the legacy one); nullopt when it counts as absent.
  static std::optional<ModelCatalog> parseModelsFile(const std::filesystem::path& path);
  // The settings object; nullopt when missing, unreadable or not an object.
  std::optional<platform::Json> loadModelSettings() const;

  // An id that is empty gives the fallback; a retired id its replacement; an id the known ids lack
  // the fallback.
  static std::string validatedModelId(const std::optional<std::string>& id, const std::string& fallback,
                                      const std::vector<std::string>& knownIds);
  static AIModelInfo customModelInfo(const std::string& id, const platform::Json& entry);
  static AIModelInfo applyModelSettings(const platform::Json& entry, AIModelInfo model);
  // A number, or a text that is a whole C-locale number; else the default.
  static double numberValue(const platform::Json* value, double fallback);
  // An integer, another number truncated toward zero, or a text of digits with an optional sign;
  // else (and on overflow) the default.
  static std::int64_t integerValue(const platform::Json* value, std::int64_t fallback);

 private:
  // Reads the settings under their lock, lets `change` edit them (starting from an empty object
  // when there is no file) and writes them back when it returns true. An existing file that cannot
  // be read as an object is left untouched and reported.
  template <typename Change>
  void updateModelSettings(Change change) const;
  void setModelSetting(const std::string& value, const std::string& key) const;

  std::optional<std::filesystem::path> stockFile_;
  std::optional<std::filesystem::path> applicationSupport_;
  platform::Preferences* preferences_;
};

}  // namespace murmelvane
