// The one live copy of the automation settings, published to the settings page and stored as
// local-automations.json in the Application Support folder. Main thread only; the file is read and
// written on a queue of its own, in the order asked for, and the outcomes come back here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>

#include "app/automations/LocalAutomationSettings.h"
#include "app/kit/KeyedListModel.h"
#include "platform/Lifeline.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

class LocalAutomationManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(QString defaultScriptPath READ defaultScriptPathForView NOTIFY defaultScriptPathChanged)
  Q_PROPERTY(qint64 timeoutSeconds READ timeoutSecondsForView NOTIFY timeoutSecondsChanged)
  Q_PROPERTY(bool includeRecapPath READ includeRecapPath WRITE setIncludeRecapPath NOTIFY includeRecapPathChanged)
  Q_PROPERTY(bool includeTranscriptPath READ includeTranscriptPath WRITE setIncludeTranscriptPath NOTIFY
                 includeTranscriptPathChanged)
  Q_PROPERTY(bool includeMetadataPath READ includeMetadataPath WRITE setIncludeMetadataPath NOTIFY
                 includeMetadataPathChanged)
  Q_PROPERTY(bool includeAudioPath READ includeAudioPath WRITE setIncludeAudioPath NOTIFY includeAudioPathChanged)
  // One row per folder with a rule of its own, keyed by slug: folderSlug, mode ("inherit",
  // "disabled", "custom"), scriptPath.
  Q_PROPERTY(KeyedListModel* folderRules READ folderRulesModel CONSTANT)
  // Why changes are not being stored ("" while they are).
  Q_PROPERTY(QString storageProblem READ storageProblemForView NOTIFY storageProblemChanged)

 public:
  // Begins loading the file (the defaults until it is read, and when it is missing or damaged).
  explicit LocalAutomationManager(QObject* parent = nullptr);
  // Writes still queued are finished first.
  ~LocalAutomationManager() override;
  static std::filesystem::path settingsFile();

  const LocalAutomationSettings& settings() const { return settings_; }
  // Reads the file again without writing it (the settings page does so each time it is shown);
  // `loaded` follows.
  Q_INVOKABLE void reload();
  // A load is under way.
  bool isLoading() const { return loadsUnderWay_ > 0; }
  // Why the file on disk is not being written (it exists but is not a readable JSON object), or
  // nullopt. While set, changes stay in memory so the user's file is never replaced by defaults.
  const std::optional<std::string>& storageProblem() const { return storageProblem_; }

  // Each change applies at once, is stored, and ends in `edited`.
  Q_INVOKABLE void setEnabled(bool enabled);
  Q_INVOKABLE void setDefaultScriptPath(const QString& path);
  Q_INVOKABLE void setTimeoutSeconds(qint64 seconds);
  Q_INVOKABLE void setIncludeRecapPath(bool include);
  Q_INVOKABLE void setIncludeTranscriptPath(bool include);
  Q_INVOKABLE void setIncludeMetadataPath(bool include);
  Q_INVOKABLE void setIncludeAudioPath(bool include);
  void update(const std::function<void(LocalAutomationSettings&)>& change);
  void updateFolderRule(std::string_view folderSlug,
                        const std::function<void(LocalAutomationFolderRule&)>& change);
  void setFolderMode(LocalAutomationFolderRule::Mode mode, const QString& folderSlug);
  // The mode by its stored name; an unknown name changes nothing.
  Q_INVOKABLE void setFolderMode(const QString& mode, const QString& folderSlug);
  Q_INVOKABLE void setFolderScriptPath(const QString& path, const QString& folderSlug);
  Q_INVOKABLE void resetFolderRule(const QString& folderSlug);

  // The person chose to replace a file that cannot be read: it is kept beside it as
  // "local-automations.json.damaged" and the settings shown are written in its place; `edited`
  // follows with the outcome.
  Q_INVOKABLE void replaceDamagedFile();

  // Writes the current settings atomically; `done` is told on the main thread whether they were
  // stored (never while storageProblem is set).
  void save(std::function<void(bool stored)> done = {});

  bool isEnabled() const { return settings_.isEnabled; }
  bool includeRecapPath() const { return settings_.includeRecapPath; }
  bool includeTranscriptPath() const { return settings_.includeTranscriptPath; }
  bool includeMetadataPath() const { return settings_.includeMetadataPath; }
  bool includeAudioPath() const { return settings_.includeAudioPath; }

 signals:
  // Any of the settings changed.
  void settingsChanged();
  void isEnabledChanged();
  void defaultScriptPathChanged();
  void timeoutSecondsChanged();
  void includeRecapPathChanged();
  void includeTranscriptPathChanged();
  void includeMetadataPathChanged();
  void includeAudioPathChanged();
  void storageProblemChanged();
  // A change was made: whether the file took it.
  void edited(bool stored);
  // A load ended and its settings are published.
  void loaded();

 private:
  // Makes `next` the settings and announces what differs.
  void publish(LocalAutomationSettings next);
  struct Read {
    LocalAutomationSettings settings;
    std::optional<std::string> problem;
  };
  static Read read();
  static bool write(const LocalAutomationSettings& settings);
  QString defaultScriptPathForView() const { return QString::fromStdString(settings_.defaultScriptPath); }
  qint64 timeoutSecondsForView() const { return static_cast<qint64>(settings_.timeoutSeconds); }
  QString storageProblemForView() const { return QString::fromStdString(storageProblem_.value_or("")); }
  KeyedListModel* folderRulesModel() { return &folderRules_; }

  LocalAutomationSettings settings_;
  std::optional<std::string> storageProblem_;
  KeyedListModel folderRules_{{"folderSlug", "mode", "scriptPath"}};
  int loadsUnderWay_ = 0;
  // Declared last: gone first, so that nothing the file's queue posts runs on a manager that is ending.
  platform::SerialQueue file_{"murmelvane.automations-file"};
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
