// The one object through which views and their models reach the engine's objects: QML reads them
// as properties of the `UiContext` singleton (import Murmelvane), C++ models through the accessors.
// It hands out the engine's own instances, never second ones: the composition root fills its
// objects, so the views and their models need nothing above this floor.
//
// Usage: the composition root builds one over the engine (`UiContext context(engine.uiObjects())`)
// and attaches it to each QML engine it makes (`context.attach(qml)`). A view's model is made with
// it (the settings window makes a page's as `new RecapsPageModel(&context, &owner)`) and takes what
// it needs once, as it is made:
//
//   dependencies.library = context.recapLibrary();  // the engine's own, used on the main thread
//   dependencies.tasks = context.tasks();           // a scope of the model's own, under the engine's
//   dependencies.exportDiagnostics = [diagnostics = context.diagnostics()](const fs::path& to /*, …*/) {
//     diagnostics->exportDiagnostics(to /*, …*/);   // runs on a worker: it holds a Kept handle
//   };
//
// The model's work goes through that scope (platform/TaskScope.h): the engine's end stops it and
// waits for it before any object here goes; a model that ends sooner lets its work run out or joins
// it itself. Work captures copies, the shared_ptrs handed out here (participantDirectory()), Kept
// handles (diagnostics()) and the model's Lifeline::Ref, never the raw pointers above: they are for
// the main thread, and the layer check refuses one captured into work.
//
// Threading: main thread, like the engine whose objects it holds; it must not outlive them.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

#include "app/people/ParticipantDirectoryLoader.h"
#include "app/state/DesktopActions.h"
#include "platform/Kept.h"
#include "platform/TaskScope.h"

class QQmlEngine;
class QJSEngine;

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AppCoordinator;
class AppDiagnosticsLogger;
class AudioRecorderModel;
class CalendarManager;
class CategoryManager;
class CloudSyncModel;
class DataLocation;
class DictationManager;
class HotkeyManager;
class LiveTranscriptionService;
class LocalAutomationManager;
class OpenAIKeyModel;
class PermissionsManager;
class PreferencesModel;
class RecapLibrary;
class RecorderChoices;
class RecordingAlarm;
class RecordingAlarmCenter;
class SecureCredentialStore;
class SettingsNavigationState;
class VoiceDiarizationModel;
class WhisperServiceModel;

// One engine object as a constant QML property and a C++ accessor of the same name, read from the
// member of that name in `Objects`. The type needs to be known to QML (QML_ELEMENT/QML_ANONYMOUS in
// its class, or a line in UiTypes.h) for qmllint to check its uses.
#define MURMELVANE_UI_OBJECT(Type, name)                \
  Q_PROPERTY(Type* name READ name CONSTANT FINAL)       \
                                                        \
 public:                                                \
  Type* name() const { return objects_.name; }          \
                                                        \
 private:

class UiContext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // The engine's objects that views observe; adding one is one line here and its member below.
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
  MURMELVANE_UI_OBJECT(murmelvane::app::OpenAIKeyModel, openAIKey)

  // Whether global shortcuts are watched (an X display was found).
  Q_PROPERTY(bool hasGlobalShortcuts READ hasGlobalShortcuts CONSTANT FINAL)

 public:
  // What the composition root hands the views, each of them its own and living longer than the
  // context. Every pointer is set.
  struct Objects {
    AppCoordinator* coordinator = nullptr;
    WhisperServiceModel* whisper = nullptr;
    DictationManager* dictation = nullptr;
    PreferencesModel* preferencesModel = nullptr;
    AudioRecorderModel* audioRecorderModel = nullptr;
    CategoryManager* categories = nullptr;
    RecorderChoices* recorderChoices = nullptr;
    DataLocation* dataLocation = nullptr;
    RecapLibrary* recapLibrary = nullptr;
    LocalAutomationManager* automations = nullptr;
    RecordingAlarmCenter* alarmCenter = nullptr;
    CalendarManager* calendar = nullptr;
    LiveTranscriptionService* liveTranscription = nullptr;
    CloudSyncModel* cloudSync = nullptr;
    VoiceDiarizationModel* voiceDiarization = nullptr;
    PermissionsManager* permissions = nullptr;
    SettingsNavigationState* settingsNavigation = nullptr;
    OpenAIKeyModel* openAIKey = nullptr;

    // Not QObjects: C++ models read and write through them; views bind to their models.
    platform::Preferences* preferences = nullptr;
    SecureCredentialStore* credentials = nullptr;
    // The engine's scope of background work: the engine's end stops it and waits for its work
    // before any of the objects here goes.
    platform::TaskScope tasks;
    // Shared with the workers that read it, which hold it as long as they run.
    std::shared_ptr<ParticipantDirectoryLoader::Cache> participantDirectory;
    // The alarm engine the centre presents (its reports and acknowledgements).
    RecordingAlarm* recordingAlarm = nullptr;
    // The shortcut watcher (the dictation page pauses it while a new shortcut is captured).
    HotkeyManager* hotkeys = nullptr;
    // The diagnostics log (the settings export it).
    platform::Kept<AppDiagnosticsLogger> diagnostics;
    bool hasGlobalShortcuts = false;
    // The settings window on a page ("" for the first), as the application opens it.
    std::function<void(const std::string& tab)> openSettings;
    // What only the application's side of the windows can do; read when used, since the windows
    // are made after the engine.
    std::function<DesktopActions()> desktopActions;
  };

  // Throws std::invalid_argument when an object is missing.
  explicit UiContext(Objects objects, QObject* parent = nullptr);
  ~UiContext() override;

  // Makes this context the `UiContext` singleton of `qml` (one context per QML engine).
  void attach(QQmlEngine& qml);
  // The QML engine's singleton: the context attached to it (the QML runtime calls this).
  static UiContext* create(QQmlEngine* qml, QJSEngine* js);

  platform::Preferences& preferences() const { return *objects_.preferences; }
  SecureCredentialStore& credentials() const { return *objects_.credentials; }
  // A scope of its own under the engine's, for the background work of one model.
  platform::TaskScope tasks() const { return objects_.tasks.child(); }
  const std::shared_ptr<ParticipantDirectoryLoader::Cache>& participantDirectory() const {
    return objects_.participantDirectory;
  }
  RecordingAlarm& recordingAlarm() const { return *objects_.recordingAlarm; }
  HotkeyManager& hotkeys() const { return *objects_.hotkeys; }
  // A handle, for work that writes it on a worker too.
  platform::Kept<AppDiagnosticsLogger> diagnostics() const { return objects_.diagnostics; }
  bool hasGlobalShortcuts() const { return objects_.hasGlobalShortcuts; }
  void openSettings(const std::string& tab) const;
  // Each action the windows did not provide does nothing.
  DesktopActions desktopActions() const;

 private:
  Objects objects_;
};

}  // namespace murmelvane::app
