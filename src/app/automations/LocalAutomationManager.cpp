// Loading, changing and storing the automation settings.
#include "app/automations/LocalAutomationManager.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/EventLine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"

namespace murmelvane::app {

using platform::JsonFile;

namespace {

const platform::Log& automationsLog() {
  static const platform::Log instance("automations", "Automations");
  return instance;
}

}  // namespace

LocalAutomationManager::LocalAutomationManager(QObject* parent) : QObject(parent) {
  reload();
}

LocalAutomationManager& LocalAutomationManager::shared() {
  static auto* instance = new LocalAutomationManager();
  return *instance;
}

std::filesystem::path LocalAutomationManager::settingsFile() {
  return platform::Paths::applicationSupport() / "local-automations.json";
}

void LocalAutomationManager::reload() {
  platform::PrivateFiles::createDirectories(settingsFile().parent_path());
  const auto read = JsonFile::readObject(settingsFile());
  LocalAutomationSettings loaded;
  storageProblem_.reset();
  if (read.isObject()) {
    std::vector<std::string> problems;
    loaded = LocalAutomationSettings::fromJson(read.object, &problems).normalized();
    for (const auto& problem : problems) automationsLog().warning(settingsFile().string() + ": " + problem);
  } else if (read.status != JsonFile::Status::missing) {
    storageProblem_ = settingsFile().string() + " is damaged (" +
                      (read.error.empty() ? std::string("not a JSON object") : read.error) +
                      "); it is left as it is and changes are not saved";
    automationsLog().warning(*storageProblem_);
  }
  settings_ = std::move(loaded);
  emit settingsChanged();
}

bool LocalAutomationManager::save() {
  if (storageProblem_) return false;
  try {
    platform::PrivateFiles::createDirectories(settingsFile().parent_path());
    platform::AtomicFile::write(settingsFile(), platform::EventLine::text(settings_.toJson(), true) + "\n");
    return true;
  } catch (const std::exception& failure) {
    automationsLog().warning(std::string("The automation settings could not be saved: ") + failure.what());
    return false;
  }
}

void LocalAutomationManager::update(const std::function<void(LocalAutomationSettings&)>& change) {
  LocalAutomationSettings copy = settings_;
  change(copy);
  settings_ = copy.normalized();
  emit settingsChanged();
  save();
}

void LocalAutomationManager::setEnabled(bool enabled) {
  update([&](auto& settings) { settings.isEnabled = enabled; });
}
void LocalAutomationManager::setDefaultScriptPath(std::string_view path) {
  update([&](auto& settings) {
    settings.defaultScriptPath = LocalAutomationSettings::normalizedScriptPath(path);
  });
}
void LocalAutomationManager::setTimeoutSeconds(std::int64_t seconds) {
  update([&](auto& settings) {
    settings.timeoutSeconds = std::clamp(seconds, LocalAutomationSettings::minimumTimeoutSeconds,
                                         LocalAutomationSettings::maximumTimeoutSeconds);
  });
}
void LocalAutomationManager::setIncludeRecapPath(bool include) {
  update([&](auto& settings) { settings.includeRecapPath = include; });
}
void LocalAutomationManager::setIncludeTranscriptPath(bool include) {
  update([&](auto& settings) { settings.includeTranscriptPath = include; });
}
void LocalAutomationManager::setIncludeMetadataPath(bool include) {
  update([&](auto& settings) { settings.includeMetadataPath = include; });
}
void LocalAutomationManager::setIncludeAudioPath(bool include) {
  update([&](auto& settings) { settings.includeAudioPath = include; });
}

void LocalAutomationManager::updateFolderRule(std::string_view folderSlug,
                                              const std::function<void(LocalAutomationFolderRule&)>& change) {
  update([&](auto& settings) { settings.updateRule(folderSlug, change); });
}

void LocalAutomationManager::setFolderMode(LocalAutomationFolderRule::Mode mode,
                                           std::string_view folderSlug) {
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug), [mode](auto& rule) {
    rule.mode = mode;
    if (mode != LocalAutomationFolderRule::Mode::custom) rule.scriptPath.clear();
  });
}

void LocalAutomationManager::setFolderScriptPath(std::string_view path, std::string_view folderSlug) {
  const std::string normalized = LocalAutomationSettings::normalizedScriptPath(path);
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug), [&](auto& rule) {
    rule.mode = LocalAutomationFolderRule::Mode::custom;
    rule.scriptPath = normalized;
  });
}

void LocalAutomationManager::resetFolderRule(std::string_view folderSlug) {
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug), [](auto& rule) {
    rule.mode = LocalAutomationFolderRule::Mode::inherit;
    rule.scriptPath.clear();
  });
}

}  // namespace murmelvane::app
