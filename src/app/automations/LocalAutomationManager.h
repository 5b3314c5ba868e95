// The one live copy of the automation settings, published to the settings page and stored as
// local-automations.json in the Application Support folder. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

#include "app/automations/LocalAutomationSettings.h"

namespace murmelvane::app {

class LocalAutomationManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY settingsChanged)
  Q_PROPERTY(QString defaultScriptPath READ defaultScriptPathForView NOTIFY settingsChanged)
  Q_PROPERTY(qint64 timeoutSeconds READ timeoutSecondsForView NOTIFY settingsChanged)

 public:
  // Loads the file at once (defaults when it is missing or damaged).
  explicit LocalAutomationManager(QObject* parent = nullptr);
  static std::filesystem::path settingsFile();

  const LocalAutomationSettings& settings() const { return settings_; }
  // Reads the file again without writing it (the settings page does so each time it is shown).
  void reload();
  // Why the file on disk is not being written (it exists but is not a readable JSON object), or
  // nullopt. While set, changes stay in memory so the user's file is never replaced by defaults.
  const std::optional<std::string>& storageProblem() const { return storageProblem_; }

  void setEnabled(bool enabled);
  void setDefaultScriptPath(std::string_view path);
  void setTimeoutSeconds(std::int64_t seconds);
  void setIncludeRecapPath(bool include);
  void setIncludeTranscriptPath(bool include);
  void setIncludeMetadataPath(bool include);
  void setIncludeAudioPath(bool include);
  void update(const std::function<void(LocalAutomationSettings&)>& change);
  void updateFolderRule(std::string_view folderSlug,
                        const std::function<void(LocalAutomationFolderRule&)>& change);
  void setFolderMode(LocalAutomationFolderRule::Mode mode, std::string_view folderSlug);
  void setFolderScriptPath(std::string_view path, std::string_view folderSlug);
  void resetFolderRule(std::string_view folderSlug);

  // Writes the current settings atomically; false when not stored (see storageProblem).
  bool save();

  bool isEnabled() const { return settings_.isEnabled; }

 signals:
  void settingsChanged();

 private:
  QString defaultScriptPathForView() const { return QString::fromStdString(settings_.defaultScriptPath); }
  qint64 timeoutSecondsForView() const { return static_cast<qint64>(settings_.timeoutSeconds); }

  LocalAutomationSettings settings_;
  std::optional<std::string> storageProblem_;
};

}  // namespace murmelvane::app
