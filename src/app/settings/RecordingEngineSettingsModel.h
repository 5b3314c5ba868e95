// The Recording page's engine part: the processing mode, the Whisper models and the language, the
// live transcript backup and the audio mix. The preferences are the application's (through
// PreferencesModel, so every view bound to a key sees a change at once); the processing mode is the
// one the engine resolved for the next recording, chosen as every view chooses it.
//
// Threading: a QObject of the main thread. The Whisper service's work runs on its workers; the
// results come back to the main thread while the model lives.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/kit/KeyedListModel.h"
#include "app/kit/PropertyChanges.h"

namespace murmelvane::app {

class PreferencesModel;
class RecorderChoices;
class UiContext;
class WhisperServiceModel;

class RecordingEngineSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")

  Q_PROPERTY(QString processingMode READ processingMode WRITE setProcessingMode NOTIFY processingModeChanged FINAL)
  // Offered segments: {value, title}.
  Q_PROPERTY(QVariantList processingModes READ processingModes NOTIFY processingModesChanged FINAL)
  Q_PROPERTY(QString modeDescription READ modeDescription NOTIFY modeDescriptionChanged FINAL)
  Q_PROPERTY(bool modeDescriptionIsLocal READ modeDescriptionIsLocal NOTIFY modeDescriptionIsLocalChanged FINAL)
  Q_PROPERTY(bool showsWhisperModels READ showsWhisperModels NOTIFY showsWhisperModelsChanged FINAL)
  Q_PROPERTY(
      bool showsModelRequiredWarning READ showsModelRequiredWarning NOTIFY showsModelRequiredWarningChanged FINAL)
  // Roles: modelId, name, detail, recommended, selected (the model that transcribes: the chosen one
  // when it is on disk, else the one transcription falls back to), status ("downloading", "loaded",
  // "downloaded", "download"), progress (0…1), percent ("45%"), downloadEnabled, failure (why the
  // last download failed and how to put the file in place by hand; empty otherwise), spokenDetail
  // (what a screen reader hears of the row after its name: whether the model is on disk, the
  // recommendation, its size and what it is good for).
  Q_PROPERTY(murmelvane::app::KeyedListModel* whisperModels READ whisperModels CONSTANT FINAL)
  Q_PROPERTY(
      QString whisperLanguage READ whisperLanguage WRITE setWhisperLanguage NOTIFY whisperLanguageChanged FINAL)
  // {value, title}: automatic detection first, then the languages.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT FINAL)
  // The language's place among them; -1 for one they do not offer.
  Q_PROPERTY(int whisperLanguageIndex READ whisperLanguageIndex NOTIFY whisperLanguageChanged FINAL)

  Q_PROPERTY(bool liveTranscriptAutoStart READ liveTranscriptAutoStart WRITE setLiveTranscriptAutoStart NOTIFY
                 liveTranscriptAutoStartChanged FINAL)
  Q_PROPERTY(bool showsLiveBackupWarning READ showsLiveBackupWarning NOTIFY showsLiveBackupWarningChanged FINAL)
  Q_PROPERTY(double systemMixLevel READ systemMixLevel WRITE setSystemMixLevel NOTIFY systemMixLevelChanged FINAL)
  Q_PROPERTY(double micMixLevel READ micMixLevel WRITE setMicMixLevel NOTIFY micMixLevelChanged FINAL)
  Q_PROPERTY(QString systemMixPercent READ systemMixPercent NOTIFY systemMixLevelChanged FINAL)
  Q_PROPERTY(QString micMixPercent READ micMixPercent NOTIFY micMixLevelChanged FINAL)

 public:
  struct Dependencies {
    // Required.
    PreferencesModel* preferences = nullptr;
    RecorderChoices* choices = nullptr;
    // The engine's published service; without it the model list shows nothing on disk.
    WhisperServiceModel* whisper = nullptr;
  };

  explicit RecordingEngineSettingsModel(Dependencies dependencies, QObject* parent = nullptr);
  // Over the engine of the context.
  static Dependencies dependencies(UiContext& context);

  QString processingMode() const;
  void setProcessingMode(const QString& value);
  QVariantList processingModes() const;
  QString modeDescription() const;
  bool modeDescriptionIsLocal() const;
  bool showsWhisperModels() const;
  bool showsModelRequiredWarning() const;
  KeyedListModel* whisperModels() { return &whisperModels_; }
  QString whisperLanguage() const;
  void setWhisperLanguage(const QString& value);
  QVariantList languages() const;
  int whisperLanguageIndex() const;

  bool liveTranscriptAutoStart() const;
  void setLiveTranscriptAutoStart(bool value);
  bool showsLiveBackupWarning() const;
  double systemMixLevel() const;
  void setSystemMixLevel(double value);
  double micMixLevel() const;
  void setMicMixLevel(double value);
  QString systemMixPercent() const;
  QString micMixPercent() const;

  // Rows.
  Q_INVOKABLE void selectWhisperModel(const QString& modelId);
  Q_INVOKABLE void downloadWhisperModel(const QString& modelId);
  Q_INVOKABLE void deleteWhisperModel(const QString& modelId);

 signals:
  // Each property's own, emitted only when its value changed; a signal named for a group serves
  // the properties that are one value shown several ways and so change only together.
  void processingModeChanged();
  void processingModesChanged();
  void modeDescriptionChanged();
  void modeDescriptionIsLocalChanged();
  void showsWhisperModelsChanged();
  void showsModelRequiredWarningChanged();
  void whisperLanguageChanged();  // with its place among the languages
  void liveTranscriptAutoStartChanged();
  void showsLiveBackupWarningChanged();
  void systemMixLevelChanged();  // with its percent
  void micMixLevelChanged();     // with its percent
  // "Failed to download <id>: <error>", also written to standard output.
  void downloadFailed(const QString& message);

 private:
  void publishModels();

  Dependencies deps_;
  KeyedListModel whisperModels_{{"modelId", "name", "detail", "recommended", "selected", "status", "progress",
                                 "percent", "downloadEnabled", "failure", "spokenDetail"}};
  PropertyChanges changes_{*this, RecordingEngineSettingsModel::staticMetaObject};
};

}  // namespace murmelvane::app
