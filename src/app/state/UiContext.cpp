// The views' way to the engine's objects.
#include "app/state/UiContext.h"

#include <QMetaProperty>
#include <QQmlEngine>

#include <stdexcept>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
#include "app/kit/ControlAccessibility.h"
#include "app/kit/HiddenTextAccessibility.h"
#include "app/drive/CloudSyncModel.h"
#include "app/permissions/PermissionsManager.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/DataLocation.h"
#include "app/state/OpenAIKeyModel.h"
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

UiContext::UiContext(Objects objects, QObject* parent) : QObject(parent), objects_(std::move(objects)) {
  [[maybe_unused]] volatile auto registration = &qml_register_types_Murmelvane;
  const QMetaObject* meta = metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.metaType().flags().testFlag(QMetaType::PointerToQObject) &&
        property.read(this).value<QObject*>() == nullptr)
      throw std::invalid_argument(std::string("UiContext needs the engine's ") + property.name());
  }
  if (objects_.preferences == nullptr || objects_.credentials == nullptr || objects_.participantDirectory == nullptr ||
      objects_.recordingAlarm == nullptr || objects_.hotkeys == nullptr || !objects_.diagnostics ||
      !objects_.tasks)
    throw std::invalid_argument(
        "UiContext needs the engine's preferences, keyring, people directory, alarm, shortcuts, diagnostics log "
        "and task scope");
}

UiContext::~UiContext() = default;

void UiContext::attach(QQmlEngine& qml) {
  // Before the engine makes any view: an item keeps the accessible interface it was first given.
  installControlAccessibility();
  installHiddenTextAccessibility();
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

void UiContext::openSettings(const std::string& tab) const {
  if (objects_.openSettings) objects_.openSettings(tab);
}

DesktopActions UiContext::desktopActions() const {
  return objects_.desktopActions ? objects_.desktopActions().orNothing() : DesktopActions{}.orNothing();
}

}  // namespace murmelvane::app

// Compiled here, where the property types are complete, so the header stays light.
#include "moc_UiContext.cpp"
