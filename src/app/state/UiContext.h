// The one object through which views and their models reach the engine's objects: QML reads them
// as properties of the `UiContext` singleton (import Murmelvane), C++ models through the accessors.
// It hands out the engine's own instances, never second ones.
//
// Threading: main thread, like the engine it wraps; it must not outlive the engine.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/root/ApplicationEngine.h"

class QQmlEngine;
class QJSEngine;

namespace murmelvane::app {

// One engine object as a constant QML property and a C++ accessor of the same name; the engine
// must have an accessor of that name returning a reference. The type needs to be known to QML
// (QML_ELEMENT/QML_ANONYMOUS in its class, or a line in UiTypes.h) for qmllint to check its uses.
#define MURMELVANE_UI_OBJECT(Type, name)                \
  Q_PROPERTY(Type* name READ name CONSTANT FINAL)       \
                                                        \
 public:                                                \
  Type* name() const { return &engine_.name(); }        \
                                                        \
 private:

class UiContext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // The engine's objects that views observe; adding one is one line here.
  MURMELVANE_UI_OBJECT(murmelvane::app::AppCoordinator, coordinator)
  MURMELVANE_UI_OBJECT(murmelvane::app::WhisperServiceModel, whisper)
  MURMELVANE_UI_OBJECT(murmelvane::app::DictationManager, dictation)
  MURMELVANE_UI_OBJECT(murmelvane::app::PreferencesModel, preferencesModel)
  MURMELVANE_UI_OBJECT(murmelvane::app::AudioRecorderModel, audioRecorderModel)
  MURMELVANE_UI_OBJECT(murmelvane::app::CategoryManager, categories)
  MURMELVANE_UI_OBJECT(murmelvane::app::RecorderChoices, recorderChoices)
  MURMELVANE_UI_OBJECT(murmelvane::app::DataLocation, dataLocation)
  MURMELVANE_UI_OBJECT(murmelvane::app::RecapLibrary, recapLibrary)
  MURMELVANE_UI_OBJECT(murmelvane::app::LocalAutomationManager, automations)
  MURMELVANE_UI_OBJECT(murmelvane::app::RecordingAlarmCenter, alarmCenter)
  MURMELVANE_UI_OBJECT(murmelvane::app::CalendarManager, calendar)
  MURMELVANE_UI_OBJECT(murmelvane::app::LiveTranscriptionService, liveTranscription)
  MURMELVANE_UI_OBJECT(murmelvane::app::CloudSyncModel, cloudSync)
  MURMELVANE_UI_OBJECT(murmelvane::app::VoiceDiarizationModel, voiceDiarization)
  MURMELVANE_UI_OBJECT(murmelvane::app::PermissionsManager, permissions)
  MURMELVANE_UI_OBJECT(murmelvane::app::SettingsNavigationState, settingsNavigation)

  // Whether global shortcuts are watched (an X display was found).
  Q_PROPERTY(bool hasGlobalShortcuts READ hasGlobalShortcuts CONSTANT FINAL)

 public:
  explicit UiContext(ApplicationEngine& engine, QObject* parent = nullptr);
  ~UiContext() override;

  // Makes this context the `UiContext` singleton of `qml` (one context per QML engine).
  void attach(QQmlEngine& qml);
  // The QML engine's singleton: the context attached to it (the QML runtime calls this).
  static UiContext* create(QQmlEngine* qml, QJSEngine* js);

  ApplicationEngine& engine() const { return engine_; }
  // Not QObjects: C++ models read and write through them; views bind to their models.
  platform::Preferences& preferences() const;
  SecureCredentialStore& credentials() const;
  ParticipantDirectoryLoader::Cache& participantDirectory() const;
  bool hasGlobalShortcuts() const;

 private:
  ApplicationEngine& engine_;
};

}  // namespace murmelvane::app
