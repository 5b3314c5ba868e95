// The application's recap template store.
#include "core/recap/PromptTemplateStore.h"

#include <iostream>
#include <system_error>

#include "core/recap/PromptsFile.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

namespace murmelvane {

namespace fs = std::filesystem;
using platform::Json;
using platform::JsonFile;

PromptTemplateStore::PromptTemplateStore(std::optional<fs::path> userFile, std::optional<fs::path> stockFile,
                                         Printer print)
    : userFile_(std::move(userFile)), stockFile_(std::move(stockFile)), print_(std::move(print)) {}

std::optional<fs::path> PromptTemplateStore::defaultStockFile() {
  const fs::path resource = platform::Paths::resourcesDir() / std::string(PromptsFile::fileName);
  std::error_code error;
  if (fs::is_regular_file(resource, error)) return resource;
  return std::nullopt;
}

PromptTemplateStore::Printer PromptTemplateStore::standardOutput() {
  return [](const std::string& line) { std::cout << line << std::endl; };
}

fs::path PromptTemplateStore::userFile() const {
  return userFile_.value_or(platform::Paths::applicationSupport() / std::string(PromptsFile::fileName));
}

PromptTemplateLoad PromptTemplateStore::loadPromptTemplate() const {
  const fs::path user = userFile();
  platform::PrivateFiles::createDirectories(user.parent_path());
  std::error_code error;
  const bool hasStock = stockFile_ && fs::exists(*stockFile_, error);

  std::optional<std::string> notice;
  if (hasStock && migrateLegacyDetailedPromptIfNeeded(*stockFile_, user)) notice = migrationNotice;

  if (fs::exists(user, error)) {
    if (auto pair = loadPromptsFile(user)) return {pair->first, pair->second, notice};
  }
  if (hasStock) {
    if (auto pair = loadPromptsFile(*stockFile_)) return {pair->first, pair->second, notice};
  }
  return {fallbackTemplate, std::string(PromptsFile::detailedTemplateName), notice};
}

std::optional<std::pair<std::string, std::string>> PromptTemplateStore::loadPromptsFile(
    const fs::path& path) const {
  const auto read = JsonFile::readObject(path, platform::RegularFile::Links::follow);
  if (read.status == JsonFile::Status::missing || read.status == JsonFile::Status::unreadable) {
    print_("Error loading prompts.json from " + path.string() + ": " +
           (read.error.empty() ? std::string("the file could not be read") : read.error));
    return std::nullopt;
  }
  if (!read.isObject()) return std::nullopt;
  std::string wanted(PromptsFile::detailedTemplateName);
  if (const auto active = read.object.find(std::string(PromptsFile::activeKey));
      active != read.object.end() && active->is_string()) {
    wanted = active->get<std::string>();
  }
  if (const auto text = read.object.find(wanted); text != read.object.end() && text->is_string()) {
    return std::make_pair(text->get<std::string>(), wanted);
  }
  const std::string detailed(PromptsFile::detailedTemplateName);
  if (const auto text = read.object.find(detailed); text != read.object.end() && text->is_string()) {
    return std::make_pair(text->get<std::string>(), detailed);
  }
  return std::nullopt;
}

bool PromptTemplateStore::migrateLegacyDetailedPromptIfNeeded(const fs::path& stockURL,
                                                              const fs::path& userURL) const {
  std::error_code error;
  if (!fs::exists(userURL, error)) return false;
  const auto migration = PromptsFile::migrateLegacyDetailedPrompt(
      stockURL, userURL, PromptsFile::LegacyMarkers::consultantPersonaAndMaker);
  if (migration.error) {
    print_("⚠️ Failed to migrate prompts.json: " + *migration.error);
    return false;
  }
  if (migration.replaced) print_("📋 Updated legacy detailed prompt in " + userURL.string());
  return migration.replaced;
}

}  // namespace murmelvane
