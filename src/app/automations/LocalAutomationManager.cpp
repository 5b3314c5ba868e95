// Loading, changing and storing the automation settings.
#include "app/automations/LocalAutomationManager.h"

#include <algorithm>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/EventLine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Text.h"
#include "platform/ThreadChecks.h"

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

LocalAutomationManager::~LocalAutomationManager() {
  lifeline_.end();
}

std::filesystem::path LocalAutomationManager::settingsFile() {
  return platform::Paths::applicationSupport() / "local-automations.json";
}

LocalAutomationManager::Read LocalAutomationManager::read() {
  Read result;
  try {
    platform::PrivateFiles::createDirectories(settingsFile().parent_path());
  } catch (const std::exception& failure) {
    automationsLog().warning(std::string("The automation settings' folder could not be made: ") + failure.what());
  }
  const auto file = JsonFile::readObject(settingsFile());
  if (file.isObject()) {
    std::vector<std::string> problems;
    result.settings = LocalAutomationSettings::fromJson(file.object, &problems).normalized();
    for (const auto& problem : problems) automationsLog().warning(settingsFile().string() + ": " + problem);
  } else if (file.status != JsonFile::Status::missing) {
    result.problem = settingsFile().string() + " is damaged (" +
                     (file.error.empty() ? std::string("not a JSON object") : file.error) +
                     "); it is left as it is and changes are not saved";
    automationsLog().warning(*result.problem);
  }
  return result;
}

void LocalAutomationManager::reload() {
  platform::ThreadChecks::assertMainThread("LocalAutomationManager::reload");
  ++loadsUnderWay_;
  file_.async([ref = lifeline_.ref(), this] {
    auto result = std::make_shared<Read>(read());
    ref.post([this, result] {
      --loadsUnderWay_;
      const auto problemBefore = std::exchange(storageProblem_, std::move(result->problem));
      publish(std::move(result->settings));
      if (storageProblem_ != problemBefore) emit storageProblemChanged();
      emit loaded();
    });
  });
}

void LocalAutomationManager::publish(LocalAutomationSettings next) {
  const LocalAutomationSettings before = std::exchange(settings_, std::move(next));
  const auto& now = settings_;
  if (before.isEnabled != now.isEnabled) emit isEnabledChanged();
  if (before.defaultScriptPath != now.defaultScriptPath) emit defaultScriptPathChanged();
  if (before.timeoutSeconds != now.timeoutSeconds) emit timeoutSecondsChanged();
  if (before.includeRecapPath != now.includeRecapPath) emit includeRecapPathChanged();
  if (before.includeTranscriptPath != now.includeTranscriptPath) emit includeTranscriptPathChanged();
  if (before.includeMetadataPath != now.includeMetadataPath) emit includeMetadataPathChanged();
  if (before.includeAudioPath != now.includeAudioPath) emit includeAudioPathChanged();
  if (before.folderRules != now.folderRules) {
    std::vector<KeyedListModel::Row> rows;
    for (const auto& rule : now.folderRules) {
      const QString slug = QString::fromStdString(rule.folderSlug);
      rows.push_back({slug,
                      {slug, QString::fromStdString(LocalAutomationFolderRule::rawValue(rule.mode)),
                       QString::fromStdString(rule.scriptPath)}});
    }
    folderRules_.setRows(std::move(rows));
  }
  emit settingsChanged();
}

bool LocalAutomationManager::write(const LocalAutomationSettings& settings) {
  try {
    platform::PrivateFiles::createDirectories(settingsFile().parent_path());
    platform::AtomicFile::write(settingsFile(), platform::EventLine::text(settings.toJson(), true) + "\n");
    return true;
  } catch (const std::exception& failure) {
    automationsLog().warning(std::string("The automation settings could not be saved: ") + failure.what());
    return false;
  }
}

void LocalAutomationManager::save(std::function<void(bool stored)> done) {
  platform::ThreadChecks::assertMainThread("LocalAutomationManager::save");
  if (storageProblem_) {
    if (done) lifeline_.post([done = std::move(done)] { done(false); });
    return;
  }
  file_.async([ref = lifeline_.ref(), settings = settings_, done = std::move(done)] {
    const bool stored = write(settings);
    if (done) ref.post([done, stored] { done(stored); });
  });
}

void LocalAutomationManager::replaceDamagedFile() {
  platform::ThreadChecks::assertMainThread("LocalAutomationManager::replaceDamagedFile");
  if (!storageProblem_) return;
  file_.async([ref = lifeline_.ref(), this, settings = settings_] {
    std::error_code error;
    const auto file = settingsFile();
    auto kept = file;
    kept += ".damaged";
    std::filesystem::rename(file, kept, error);
    if (error && error != std::errc::no_such_file_or_directory) {
      automationsLog().warning("The damaged automation settings could not be kept aside: " + error.message());
      ref.post([this] { emit edited(false); });
      return;
    }
    const bool stored = write(settings);
    ref.post([this, stored] {
      if (stored && storageProblem_) {
        storageProblem_.reset();
        emit storageProblemChanged();
      }
      emit edited(stored);
    });
  });
}

void LocalAutomationManager::update(const std::function<void(LocalAutomationSettings&)>& change) {
  platform::ThreadChecks::assertMainThread("LocalAutomationManager::update");
  LocalAutomationSettings copy = settings_;
  change(copy);
  publish(copy.normalized());
  save([this](bool stored) { emit edited(stored); });
}

void LocalAutomationManager::setEnabled(bool enabled) {
  update([&](auto& settings) { settings.isEnabled = enabled; });
}
void LocalAutomationManager::setDefaultScriptPath(const QString& path) {
  update([&](auto& settings) {
    settings.defaultScriptPath = LocalAutomationSettings::normalizedScriptPath(path.toStdString());
  });
}
void LocalAutomationManager::setTimeoutSeconds(qint64 seconds) {
  update([&](auto& settings) {
    settings.timeoutSeconds = std::clamp(static_cast<std::int64_t>(seconds), LocalAutomationSettings::minimumTimeoutSeconds,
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

void LocalAutomationManager::setFolderMode(LocalAutomationFolderRule::Mode mode, const QString& folderSlug) {
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug.toStdString()), [mode](auto& rule) {
    rule.mode = mode;
    if (mode != LocalAutomationFolderRule::Mode::custom) rule.scriptPath.clear();
  });
}

void LocalAutomationManager::setFolderMode(const QString& mode, const QString& folderSlug) {
  if (const auto known = LocalAutomationFolderRule::modeFromRawValue(mode.toStdString()))
    setFolderMode(*known, folderSlug);
}

void LocalAutomationManager::setFolderScriptPath(const QString& path, const QString& folderSlug) {
  const std::string normalized = LocalAutomationSettings::normalizedScriptPath(path.toStdString());
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug.toStdString()), [&](auto& rule) {
    rule.mode = LocalAutomationFolderRule::Mode::custom;
    rule.scriptPath = normalized;
  });
}

void LocalAutomationManager::resetFolderRule(const QString& folderSlug) {
  updateFolderRule(LocalAutomationSettings::normalizedFolderSlug(folderSlug.toStdString()), [](auto& rule) {
    rule.mode = LocalAutomationFolderRule::Mode::inherit;
    rule.scriptPath.clear();
  });
}

}  // namespace murmelvane::app
