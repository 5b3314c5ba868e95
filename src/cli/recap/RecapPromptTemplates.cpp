// The recap command's prompt templates and prompt rendering.
#include "cli/recap/RecapPromptTemplates.h"

#include <system_error>

#include "cli/recap/RecapGlossary.h"
#include "cli/recap/RecapSession.h"
#include "core/recap/PromptsFile.h"
#include "core/recap/RecapPrompt.h"
#include "core/session/SessionContextRenderer.h"
#include "core/session/SessionContextStore.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace murmelvane::cli {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool fileExists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The user's file when it exists, else the stock one.
std::optional<fs::path> promptsFileToRead(const fs::path& userURL) {
  if (fileExists(userURL)) return userURL;
  return RecapPromptTemplates::bundledPromptsURL();
}

std::optional<SessionContext> nonEmptyContext(const fs::path& sessionURL) {
  const auto metadata = RecapSession::sessionMetadata(sessionURL);
  if (!metadata) return std::nullopt;
  auto context = SessionContextStore::context(*metadata);
  if (!context || context->isEmpty()) return std::nullopt;
  return context;
}

}  // namespace

fs::path RecapPromptTemplates::userPromptsURL() {
  return SettingsFile::applicationSupportDirectory() / std::string(PromptsFile::fileName);
}

std::optional<fs::path> RecapPromptTemplates::bundledPromptsURL() {
  const fs::path resource = platform::Paths::resourcesDir() / std::string(PromptsFile::fileName);
  if (fileExists(resource)) return resource;
  const fs::path beside =
      platform::Paths::executablePath().parent_path() / std::string(PromptsFile::fileName);
  if (fileExists(beside)) return beside;
  return std::nullopt;
}

bool RecapPromptTemplates::migrateBundledDetailedPromptIfNeeded(const fs::path& userURL) {
  return migrateBundledDetailedPromptIfNeeded(userURL, bundledPromptsURL());
}

bool RecapPromptTemplates::migrateBundledDetailedPromptIfNeeded(const fs::path& userURL,
                                                                const std::optional<fs::path>& stockURL) {
  if (!stockURL) return false;
  return PromptsFile::migrateLegacyDetailedPrompt(*stockURL, userURL).replaced;
}

PromptTemplateLoad RecapPromptTemplates::loadPromptTemplate(
    const std::optional<std::string>& templateOption) {
  const fs::path userURL = userPromptsURL();
  SettingsFile::migrateDataDirectoryFileIfNeeded(std::string(PromptsFile::fileName), userURL);
  const bool migrated = migrateBundledDetailedPromptIfNeeded(userURL);

  PromptTemplateLoad load{defaultTemplate, std::nullopt, std::nullopt};
  if (migrated) load.migrationWarning = migrationWarningText;

  const auto file = promptsFileToRead(userURL);
  if (!file) return load;
  const auto read = platform::JsonFile::readObject(*file, platform::RegularFile::Links::follow);
  if (read.status == platform::JsonFile::Status::unreadable ||
      read.status == platform::JsonFile::Status::notObject) {
    // The file is left as it is; the user learns why their templates are not used.
    load.fileProblem =
        "Could not use " + file->string() + ": " +
        (read.status == platform::JsonFile::Status::notObject ? std::string("it is not a JSON object")
                                                              : read.error) +
        ". Using the built-in recap prompt.";
  }
  if (!read.isObject()) return load;

  std::string name = std::string(PromptsFile::detailedTemplateName);
  if (templateOption) {
    name = *templateOption;
  } else if (const auto active = read.object.find(std::string(PromptsFile::activeKey));
             active != read.object.end() && active->is_string()) {
    name = active->get<std::string>();
  }
  if (const auto text = read.object.find(name); text != read.object.end() && text->is_string()) {
    load.templateText = text->get<std::string>();
  }
  return load;
}

std::string RecapPromptTemplates::activeTemplateName(const std::optional<std::string>& templateOption) {
  if (const auto name = platform::Text::trim(templateOption.value_or("")); !name.empty()) return name;
  const fs::path userURL = userPromptsURL();
  SettingsFile::migrateDataDirectoryFileIfNeeded(std::string(PromptsFile::fileName), userURL);
  if (const auto file = promptsFileToRead(userURL)) {
    const auto read = platform::JsonFile::readObject(*file, platform::RegularFile::Links::follow);
    if (read.isObject()) {
      const auto active = read.object.find(std::string(PromptsFile::activeKey));
      if (active != read.object.end() && active->is_string()) {
        if (auto name = platform::Text::trim(active->get<std::string>()); !name.empty()) return name;
      }
    }
  }
  return std::string(PromptsFile::detailedTemplateName);
}

std::string RecapPromptTemplates::buildCalendarEventInfoSection(const fs::path& sessionURL) {
  const auto context = nonEmptyContext(sessionURL);
  if (!context) return "";
  return SessionContextRenderer::promptSection(*context, std::nullopt);
}

bool RecapPromptTemplates::hasLinkedCalendarEvent(const fs::path& sessionURL) {
  return nonEmptyContext(sessionURL).has_value();
}

std::string RecapPromptTemplates::renderPromptTemplate(
    const std::string& templateText, const std::string& inputData, const std::string& outputLanguage,
    const fs::path& sessionURL, const std::optional<std::string>& fallbackWrappedInput) {
  const std::string rendered =
      RecapPrompt::render(templateText, inputData, outputLanguage, buildCalendarEventInfoSection(sessionURL),
                          fallbackWrappedInput);
  return RecapPrompt::withGlossaryAndNotes(rendered, RecapGlossary::loadTerms(),
                                           fallbackWrappedInput.has_value());
}

}  // namespace murmelvane::cli
