// The views' way to the engine's objects.
#include "app/state/UiContext.h"

#include <QMetaProperty>
#include <QQmlEngine>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/permissions/PermissionsManager.h"
#include "app/root/ApplicationEngine.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/DataLocation.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecapLibrary.h"
#include "app/state/RecorderChoices.h"
#include "app/state/SettingsNavigationState.h"
#include "app/transcription/LiveTranscriptionService.h"
#include "app/transcription/WhisperServiceModel.h"

// The module's type registration lives in the static library: naming it here links it into every
// program that builds a UiContext, so `import Murmelvane` finds its types.
void qml_register_types_Murmelvane();

namespace murmelvane::app {

namespace {
constexpr const char* attachedProperty = "_murmelvaneUiContext";
}

UiContext::UiContext(ApplicationEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {
  [[maybe_unused]] volatile auto registration = &qml_register_types_Murmelvane;
}

UiContext::~UiContext() = default;

void UiContext::attach(QQmlEngine& qml) {
  // Where the compiled-in module's files are.
  qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
  qml.setProperty(attachedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  // The singleton and the engine's objects belong to C++: QML never deletes them.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  const QMetaObject* meta = metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    if (auto* object = meta->property(i).read(this).value<QObject*>())
      QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  }
}

UiContext* UiContext::create(QQmlEngine* qml, QJSEngine*) {
  auto* context = qobject_cast<UiContext*>(qml->property(attachedProperty).value<QObject*>());
  if (context == nullptr) qFatal("UiContext: no context was attached to this QML engine");
  return context;
}

platform::Preferences& UiContext::preferences() const { return engine_.preferences(); }

SecureCredentialStore& UiContext::credentials() const { return engine_.credentials(); }

ParticipantDirectoryLoader::Cache& UiContext::participantDirectory() const { return engine_.participantDirectory(); }

bool UiContext::hasGlobalShortcuts() const { return engine_.hasGlobalShortcuts(); }

}  // namespace murmelvane::app

// Compiled here, where the property types are complete, so the header stays light.
#include "moc_UiContext.cpp"
