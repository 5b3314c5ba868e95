// label: ui
// The views' way into the engine: QML reaches the engine's own objects through the UiContext
// singleton; everything reached that way notifies each property, shows lists as models and takes
// actions QML can call; and the windows' ports and hooks given in the engine's options are the ones the
// coordinator uses (the overlay shown when a recording starts, the alert of a start that fails).
// Before Qt's headers: the fake backend has a member named emit.
#include "app/state/UiContext.h"
#include "support/FakeCaptureBackend.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/audio/AudioRecorderModel.h"
#include "app/automations/LocalAutomationManager.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
#include "app/drive/CloudSyncModel.h"
#include "app/onboarding/OnboardingFlowModel.h"
#include "app/panels/OverlayRecorderModel.h"
#include "app/root/ApplicationEngine.h"
#include "app/shell/SettingsRootModel.h"
#include "app/speakers/VoiceDiarizationModel.h"
#include "app/state/DataLocation.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecapLibrary.h"
#include "app/state/RecorderChoices.h"
#include "app/state/SettingsTab.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/ThreadChecks.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

// What QML reads as it is; an object is reached as a pointer, a list only as a model.
bool readableInQml(const QMetaType& type) {
  switch (type.id()) {
    case QMetaType::Void:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariant:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
      return true;
    default:
      // An enum the meta-object declares reaches QML as a number.
      return type.flags().testFlag(QMetaType::PointerToQObject) || type.flags().testFlag(QMetaType::IsEnumeration);
  }
}

// The lists view models still hand out as plain arrays (menus of a few fixed entries, bar heights),
// by class and property. A new one is a model; one converted leaves this table.
const std::set<std::string> plainListsStillToBecomeModels = {
    "AudioVisualizerModel.barScales",
    "RecorderStatusModel.microphoneChoices",
    "RecorderStatusModel.languageChoices",
    "OverlayRecorderModel.microphoneChoices",
    "OverlayRecorderModel.microphoneDefaultChoice",
    "OverlayRecorderModel.microphoneDeviceChoices",
    "OverlayRecorderModel.languageOptions",
    "AutomationSettingsModel.timeoutChoices",
    "AutomationSettingsModel.contractRows",
    "RecordingEngineSettingsModel.processingModes",
    "RecordingEngineSettingsModel.languages",
    "MenuBarSettingsModel.maxMeetingsChoices",
    "DictationSettingsModel.modelChoices",
};

std::string shortClassName(const QMetaObject* meta) {
  const std::string name = meta->className();
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// The view models that announce each property apart rather than all at every change.
const std::set<std::string> modelsNotifyingEachProperty = {
    "RecorderStatusModel", "OverlayRecorderModel", "SetupModel", "DictationSettingsModel",
    "RecapSessionFilterModel", "RecapSessionDetailModel", "RecapSessionActionsModel",
    "AdvancedSettingsModel", "AutomationSettingsModel", "AutomationScriptPathEditorModel", "StorageSettingsModel",
    "MenuBarSettingsModel", "WeekEventsPreviewModel", "CalendarSettingsModel", "RecordingAlarmSettingsSectionModel",
    "AIAgentStatusModel", "DataLocationSettingsModel", "CloudSyncSettingsModel", "HybridModeRecommendationModel",
    "RecordingEngineSettingsModel"};

// The NOTIFY signals those models share among properties, by class and signal: one value shown
// several ways, so those properties change only together. Every other property of theirs has its
// own signal, emitted when its value changes.
const std::map<std::string, std::set<std::string>> sharedNotifySignals = {
    {"RecorderStatusModel.dataDirectoryPathChanged", {"dataDirectoryPath", "dataFolderHelp"}},
    {"RecorderStatusModel.runningChanged",
     {"isRunning", "tintName", "recordTitle", "recordSubtitle", "recordSymbol", "meterOpacity", "folderSubtitle",
      "folderMenuHelp"}},
    {"RecorderStatusModel.showsMutedMicrophoneChanged",
     {"showsMutedMicrophone", "microphoneStatusText", "microphoneStatusSymbol", "muteTitle", "muteSymbol",
      "muteAccessibleName", "muteAccessibleValue"}},
    {"RecorderStatusModel.pausedChanged", {"pauseTitle", "pauseSymbol", "pauseAccessibleName"}},
    {"RecorderStatusModel.lastResultHeadingChanged", {"lastResultTitle", "lastResultSymbol"}},
    {"OverlayRecorderModel.isPausedChanged", {"isPaused", "pauseSymbol", "pauseHelp"}},
    {"OverlayRecorderModel.isMicrophoneMutedChanged", {"isMicrophoneMuted", "microphoneSymbol", "muteTitle", "muteSymbol"}},
    {"OverlayRecorderModel.microphoneChoicesChanged",
     {"microphoneChoices", "microphoneDefaultChoice", "microphoneDeviceChoices"}},
    {"OverlayRecorderModel.isControlsCompactChanged", {"isControlsCompact", "compactToggleSymbol"}},
    {"OverlayRecorderModel.controlsOpacityChanged", {"chipOpacity", "pickersOpacity"}},
    {"OverlayRecorderModel.isHideEnabledChanged", {"isHideEnabled", "hideHelp"}},
    {"SetupModel.completedStepCountChanged", {"completedStepCount", "summaryText"}},
    {"SetupModel.whisperProgressChanged", {"whisperProgress", "whisperPercentText"}},
    {"DictationSettingsModel.stateChanged",
     {"state", "statusTitle", "stateSymbol", "stateColor", "primaryButtonTitle", "showsLevel"}},
    {"DictationSettingsModel.dictationModelChanged", {"dictationModel", "modelChoiceIndex"}},
    {"DictationSettingsModel.shortcutModeChanged", {"shortcutMode", "shortcutModeIndex"}},
    {"DictationSettingsModel.microphoneStatusChanged", {"microphoneDetail", "microphoneColor", "showsMicrophoneOpen"}},
    {"DictationSettingsModel.restoreDelayChanged", {"restoreDelay", "restoreDelayText"}},
    {"DictationSettingsModel.silenceTimeoutChanged", {"silenceTimeout", "silenceTimeoutText"}},
    {"RecapSessionFilterModel.folderFilterChanged", {"folderMenuLabel", "isAllFolders"}},
    {"RecapSessionDetailModel.isRecapStaleChanged", {"isRecapStale", "peopleHelp"}},
    {"RecapSessionActionsModel.announcementChanged", {"announcement", "announcementIsError"}},
    {"RecapSessionActionsModel.copyButtonChanged", {"copyTitle", "copySymbol", "copyTint"}},
    {"RecapSessionActionsModel.activeExportChanged", {"isExporting", "pdfExportTitle", "docxExportTitle"}},
    {"RecapSessionActionsModel.deleteConfirmationChanged", {"isConfirmingDelete", "deleteConfirmationMessage"}},
    {"AdvancedSettingsModel.diarizationProgressChanged", {"diarizationProgress", "diarizationProgressText"}},
    {"AdvancedSettingsModel.isExportingDiagnosticsChanged", {"isExportingDiagnostics", "exportButtonTitle"}},
    {"AdvancedSettingsModel.cliMessageChanged", {"cliMessage", "cliMessageIsFailure"}},
    {"AutomationSettingsModel.timeoutSecondsChanged", {"timeoutChoiceIndex", "timeoutSeconds"}},
    {"StorageSettingsModel.dataDirectoryPathChanged", {"dataDirectoryPath", "mainFolderPathText"}},
    {"MenuBarSettingsModel.maxMeetingsInMenuChanged", {"maxMeetingsInMenu", "maxMeetingsChoiceIndex"}},
    {"WeekEventsPreviewModel.errorChanged", {"showsError", "error"}},
    {"CalendarSettingsModel.configurationChanged", {"isConfigurationKnown", "showsCredentialsNotice", "showsAccounts"}},
    {"CalendarSettingsModel.showsEmptyStateChanged", {"addHelp", "showsEmptyState"}},
    {"CalendarSettingsModel.syncStatusMessageChanged", {"showsSyncStatus", "syncStatusMessage"}},
    {"CalendarSettingsModel.syncReconnectEmailChanged", {"syncReconnectEmail", "syncReconnectTitle"}},
    {"RecordingAlarmSettingsSectionModel.notificationProblemChanged", {"hasNotificationProblem", "statusExplanation"}},
    {"AIAgentStatusModel.readinessChanged", {"pillText", "pillTone", "hasResult"}},
    {"CloudSyncSettingsModel.pickerStatusMessageChanged", {"showsPickerStatus", "pickerStatusMessage"}},
    {"CloudSyncSettingsModel.isWaitingForPickerChanged", {"isWaitingForPicker", "canChangeRoutes"}},
    {"HybridModeRecommendationModel.recommendedModelChanged", {"modelName", "sentence", "modelRowDetail"}},
    {"HybridModeRecommendationModel.downloadProgressChanged", {"downloadProgress", "downloadPercent"}},
    {"HybridModeRecommendationModel.primaryButtonChanged", {"primaryButtonTitle", "primaryButtonSymbol"}},
    {"RecordingEngineSettingsModel.systemMixLevelChanged", {"systemMixLevel", "systemMixPercent"}},
    {"RecordingEngineSettingsModel.micMixLevelChanged", {"micMixLevel", "micMixPercent"}},
    {"RecordingEngineSettingsModel.whisperLanguageChanged", {"whisperLanguage", "whisperLanguageIndex"}},
};

// The Qt class an object's class derives from: what it declares beyond that class is its own (a
// model's members, rowCount, data, a proxy's filter role…, belong to Qt's model protocol).
const QMetaObject* qtBase(const QMetaObject* meta) {
  while (meta->superClass() != nullptr && std::string_view(meta->className()).starts_with("murmelvane::"))
    meta = meta->superClass();
  return meta;
}

// The NOTIFY signals of the object's class that more than one of its properties share, by class and
// signal, with those properties.
std::map<std::string, std::set<std::string>> notifySignalsShared(const QMetaObject* meta) {
  std::map<std::string, std::set<std::string>> properties;
  for (int i = qtBase(meta)->propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.hasNotifySignal())
      properties[shortClassName(meta) + "." + property.notifySignal().name().toStdString()].insert(property.name());
  }
  std::erase_if(properties, [](const auto& entry) { return entry.second.size() < 2; });
  return properties;
}

// What may hang off an object: the engine's objects are all there from the start; a view model's
// part may be absent (a session's people editor while no session is chosen).
enum class NullParts { fault, allowed };

// Every property of the object and of the objects its properties hold: a NOTIFY signal (or a
// constant), a type QML reads, and lists as models; every public invokable or slot with arguments
// and an answer QML can pass and read. The models found are collected for the model checker; the
// plain lists met are named in `lists`.
void walkViewSurface(QObject* object, const std::string& path, std::set<QObject*>& seen,
                     std::vector<QAbstractItemModel*>& models, std::vector<std::string>& faults,
                     NullParts nullParts = NullParts::fault, std::set<std::string>* lists = nullptr) {
  if (object == nullptr) {
    if (nullParts == NullParts::fault) faults.push_back(path + " is null");
    return;
  }
  if (!seen.insert(object).second) return;
  if (auto* model = qobject_cast<QAbstractItemModel*>(object)) models.push_back(model);
  const QMetaObject* meta = object->metaObject();
  const QMetaObject* base = qtBase(meta);
  for (int i = base->propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const std::string name = path + "." + property.name();
    if (!property.hasNotifySignal() && !property.isConstant()) faults.push_back(name + " has no NOTIFY signal");
    const QMetaType type = property.metaType();
    if (type.id() == QMetaType::QVariantList) {
      const std::string listed = shortClassName(meta) + "." + property.name();
      if (lists != nullptr) lists->insert(listed);
      if (!plainListsStillToBecomeModels.contains(listed)) faults.push_back(name + " is a list but not a model");
    } else if (!readableInQml(type)) {
      faults.push_back(name + " has a type QML cannot read: " + type.name());
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject))
      walkViewSurface(property.read(object).value<QObject*>(), name, seen, models, faults, nullParts, lists);
    // A map handed to a view as its properties (a settings page's models) holds objects it binds to.
    if (type.id() == QMetaType::QVariantMap) {
      const QVariantMap values = property.read(object).toMap();
      for (auto value = values.begin(); value != values.end(); ++value) {
        if (value->metaType().flags().testFlag(QMetaType::PointerToQObject))
          walkViewSurface(value->value<QObject*>(), name + "." + value.key().toStdString(), seen, models, faults,
                          nullParts, lists);
      }
    }
  }
  for (int i = base->methodCount(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal) continue;
    const std::string name = path + "." + method.methodSignature().toStdString();
    if (!readableInQml(method.returnMetaType())) faults.push_back(name + " answers with a type QML cannot read");
    for (int p = 0; p < method.parameterCount(); ++p) {
      if (!readableInQml(method.parameterMetaType(p)))
        faults.push_back(name + " takes a type QML cannot pass: " + method.parameterMetaType(p).name());
    }
  }
}

// The recorder's floating panel as the windows would provide it: it only counts.
class CountingOverlay : public RecorderOverlayPort {
 public:
  void show() override {
    ++shown;
    visible = true;
  }
  void hide() override { visible = false; }
  void ensureVisible(const std::string&) override { visible = true; }
  bool isVisible() const override { return visible; }
  bool isRequestedVisible() const override { return visible; }
  void setHideBlockedReason(std::function<std::optional<std::string>()>) override {}
  int shown = 0;
  bool visible = false;
};

class UiContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApplication();
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", (home_.path() / "Recordings").string()}}.dump());
    backend_->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone", true)});
    backend_->setDefaultInput("mic");
    backend_->setSystemAudioSource("speakers.monitor");
  }
  void TearDown() override {
    engine_.reset();
    testing::runUntil([] { return false; }, 50);
  }

  ApplicationEngine::Options options() {
    ApplicationEngine::Options options;
    options.captureBackend = backend_;
    options.useDisplayKeys = false;
    options.refreshCalendar = false;
    return options;
  }

  testing::TemporaryHome home_;
  // The windows' ports outlive the engine.
  CountingOverlay overlay_;
  testing::FakeHttpServer updates_;
  testing::ScopedEnvironment updateHost_{MeetTalkingClassConfig::baseURLVariable, updates_.baseURL()};
  std::shared_ptr<testing::FakeCaptureBackend> backend_ = std::make_shared<testing::FakeCaptureBackend>();
  std::unique_ptr<ApplicationEngine> engine_;
  // The engine runs on the GUI thread: nothing the views reach may block it.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(UiContextTest, QmlReachesTheEnginesOwnObjects) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  UiContext context(engine_->uiObjects());
  QQmlEngine qml;
  context.attach(qml);
  QQmlComponent component(&qml);
  component.setData(R"(
    import QtQml
    import Murmelvane
    QtObject {
      property QtObject coordinator: UiContext.coordinator
      property QtObject whisper: UiContext.whisper
      property QtObject dictation: UiContext.dictation
      property string dictationState: UiContext.dictation.state
      property bool shortcuts: UiContext.hasGlobalShortcuts
      property QtObject alarms: UiContext.alarmCenter.alarms
      property int folders: UiContext.categories.categories.count
      property QtObject recorder: UiContext.audioRecorderModel
      property QtObject choices: UiContext.recorderChoices
      property QtObject dataLocation: UiContext.dataLocation
      property QtObject library: UiContext.recapLibrary
      property QtObject preferences: UiContext.preferencesModel
      property QtObject automations: UiContext.automations
      property QtObject meetings: UiContext.calendar.upcomingMeetings
      property QtObject drive: UiContext.cloudSync
      property QtObject driveDestinations: UiContext.cloudSync.destinations
      property QtObject diarization: UiContext.voiceDiarization
      property bool diarizationEnabled: UiContext.voiceDiarization.isEnabled
      property QtObject openAIKey: UiContext.openAIKey
    })",
                    QUrl("qrc:/UiContextTest.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  EXPECT_EQ(object->property("coordinator").value<QObject*>(), &engine_->coordinator());
  EXPECT_EQ(object->property("whisper").value<QObject*>(), static_cast<QObject*>(&engine_->whisper()));
  EXPECT_EQ(object->property("dictation").value<QObject*>(), &engine_->dictation());
  EXPECT_EQ(object->property("dictationState").toString(), engine_->dictation().property("state").toString());
  EXPECT_EQ(object->property("shortcuts").toBool(), false);
  EXPECT_EQ(object->property("alarms").value<QObject*>(), engine_->alarmCenter().property("alarms").value<QObject*>());
  EXPECT_EQ(object->property("folders").toInt(), 0);
  EXPECT_EQ(object->property("recorder").value<QObject*>(), &engine_->audioRecorderModel());
  EXPECT_EQ(object->property("choices").value<QObject*>(), &engine_->recorderChoices());
  EXPECT_EQ(object->property("dataLocation").value<QObject*>(), &engine_->dataLocation());
  EXPECT_EQ(object->property("library").value<QObject*>(), &engine_->recapLibrary());
  EXPECT_EQ(object->property("preferences").value<QObject*>(), &engine_->preferencesModel());
  EXPECT_EQ(object->property("automations").value<QObject*>(), &engine_->automations());
  EXPECT_EQ(object->property("meetings").value<QObject*>(),
            engine_->calendar().property("upcomingMeetings").value<QObject*>());
  EXPECT_EQ(object->property("drive").value<QObject*>(), &engine_->cloudSync());
  EXPECT_EQ(object->property("driveDestinations").value<QObject*>(), engine_->cloudSync().destinations());
  EXPECT_EQ(object->property("diarization").value<QObject*>(), &engine_->voiceDiarization());
  EXPECT_EQ(object->property("diarizationEnabled").toBool(), engine_->voiceDiarization().isEnabled());
  EXPECT_EQ(object->property("openAIKey").value<QObject*>(), &engine_->openAIKey());
  // The C++ side of the same objects, for the models.
  EXPECT_EQ(&context.preferences(), &engine_->preferences());
  EXPECT_EQ(&context.credentials(), &engine_->credentials());
  EXPECT_EQ(context.participantDirectory().get(), &engine_->participantDirectory());
  EXPECT_EQ(context.coordinator(), &engine_->coordinator());

  // QML never owns them: dropping its objects and the engine leaves them in place.
  object.reset();
  qml.collectGarbage();
  EXPECT_EQ(context.whisper(), &engine_->whisper());
}

// A context the root built without one of its objects is refused when it is made, not met as a null
// object by the first view that reaches for it.
TEST_F(UiContextTest, AContextWithoutOneOfTheEnginesObjectsIsRefused) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  EXPECT_NO_THROW(UiContext{engine_->uiObjects()});
  using Objects = UiContext::Objects;
  const std::vector<std::pair<const char*, std::function<void(Objects&)>>> missing = {
      {"coordinator", [](Objects& o) { o.coordinator = nullptr; }},
      {"whisper", [](Objects& o) { o.whisper = nullptr; }},
      {"dictation", [](Objects& o) { o.dictation = nullptr; }},
      {"preferencesModel", [](Objects& o) { o.preferencesModel = nullptr; }},
      {"audioRecorderModel", [](Objects& o) { o.audioRecorderModel = nullptr; }},
      {"categories", [](Objects& o) { o.categories = nullptr; }},
      {"recorderChoices", [](Objects& o) { o.recorderChoices = nullptr; }},
      {"dataLocation", [](Objects& o) { o.dataLocation = nullptr; }},
      {"recapLibrary", [](Objects& o) { o.recapLibrary = nullptr; }},
      {"automations", [](Objects& o) { o.automations = nullptr; }},
      {"alarmCenter", [](Objects& o) { o.alarmCenter = nullptr; }},
      {"calendar", [](Objects& o) { o.calendar = nullptr; }},
      {"liveTranscription", [](Objects& o) { o.liveTranscription = nullptr; }},
      {"cloudSync", [](Objects& o) { o.cloudSync = nullptr; }},
      {"voiceDiarization", [](Objects& o) { o.voiceDiarization = nullptr; }},
      {"permissions", [](Objects& o) { o.permissions = nullptr; }},
      {"settingsNavigation", [](Objects& o) { o.settingsNavigation = nullptr; }},
      {"openAIKey", [](Objects& o) { o.openAIKey = nullptr; }},
      {"preferences", [](Objects& o) { o.preferences = nullptr; }},
      {"credentials", [](Objects& o) { o.credentials = nullptr; }},
      {"participantDirectory", [](Objects& o) { o.participantDirectory = nullptr; }},
      {"recordingAlarm", [](Objects& o) { o.recordingAlarm = nullptr; }},
      {"hotkeys", [](Objects& o) { o.hotkeys = nullptr; }},
      {"diagnostics", [](Objects& o) { o.diagnostics = {}; }},
      {"tasks", [](Objects& o) { o.tasks = {}; }},
  };
  for (const auto& [name, drop] : missing) {
    Objects objects = engine_->uiObjects();
    drop(objects);
    EXPECT_THROW(UiContext{objects}, std::invalid_argument) << name;
  }
}

TEST_F(UiContextTest, WhatTheViewsReachNotifiesEveryPropertyListsAreModelsAndActionsTakeQmlValues) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  UiContext context(engine_->uiObjects());
  std::set<QObject*> seen;
  std::vector<QAbstractItemModel*> models;
  std::vector<std::string> faults;
  walkViewSurface(&context, "UiContext", seen, models, faults);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);

  // Every object the engine hands the views is reached, the very instance the engine uses.
  for (QObject* object : std::initializer_list<QObject*>{
           &engine_->coordinator(), &engine_->whisper(), &engine_->dictation(), &engine_->preferencesModel(),
           &engine_->audioRecorderModel(), &engine_->categories(), &engine_->recorderChoices(),
           &engine_->dataLocation(), &engine_->recapLibrary(), &engine_->automations(),
           &engine_->alarmCenter(), &engine_->calendar(), &engine_->cloudSync(), &engine_->voiceDiarization(),
           &engine_->openAIKey(), &engine_->coordinator().recording(),
           &engine_->coordinator().processing(), &engine_->coordinator().meetingAlerts(),
           &engine_->coordinator().geminiKey(), &engine_->coordinator().pendingAlert()})
    EXPECT_TRUE(seen.contains(object)) << object->metaObject()->className();
  // The lists: running jobs, input devices, recording folders, alarms, calendar accounts, upcoming
  // meetings, Drive connections, destinations and folder routes, the recorder's microphones, folders
  // and languages, and the sessions of the library; each one a sound model.
  EXPECT_GE(models.size(), 13u);
  for (auto* model : models) QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The views' recorder model watches the coordinator's recorder, not a second one.
  EXPECT_EQ(&engine_->audioRecorderModel().recorder(), &engine_->coordinator().recording().audioRecorder());
}

// The view models the windows make over the context: the settings window's root and every page's
// models, the recorder column, the recorder bar and the first run. They keep the same rules as the
// engine's objects, and each is made on the GUI thread without blocking it.
TEST_F(UiContextTest, EveryViewModelAViewReachesNotifiesEveryPropertyListsAreModelsAndActionsTakeQmlValues) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  UiContext context(engine_->uiObjects());
  std::vector<std::string> faults;
  std::set<std::string> classes;
  std::set<std::string> lists;
  std::map<std::string, std::set<std::string>> shared;
  // Walks what a view reaches from `object`, checks its lists while they live, and notes its kinds
  // and, for the models that announce each property apart, the NOTIFY signals their properties share.
  const auto walk = [&](QObject* object, const std::string& path) {
    std::set<QObject*> seen;
    std::vector<QAbstractItemModel*> models;
    walkViewSurface(object, path, seen, models, faults, NullParts::allowed, &lists);
    for (auto* model : models)
      QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (QObject* reached : seen) {
      classes.insert(reached->metaObject()->className());
      if (modelsNotifyingEachProperty.contains(shortClassName(reached->metaObject())))
        shared.merge(notifySignalsShared(reached->metaObject()));
    }
  };

  SettingsRootModel settings(&context);
  for (const SettingsTab tab : SettingsTabs::all()) {
    const std::string identifier(SettingsTabs::identifier(tab));
    settings.setSelectedTab(QString::fromStdString(identifier));
    ASSERT_EQ(settings.pageTab().toStdString(), identifier);
    // A page's models are made afresh each time it shows: walked while they live.
    walk(&settings, "SettingsRoot[" + identifier + "]");
  }
  OverlayRecorderModel overlay(context, nullptr);
  walk(&overlay, "OverlayRecorder");
  OnboardingFlowModel onboarding(&context);
  walk(&onboarding, "OnboardingFlow");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  // The recorder column and the models of the pages are among them.
  for (const char* expected :
       {"murmelvane::app::RecorderStatusModel", "murmelvane::app::RecapsPageModel",
        "murmelvane::app::StorageSettingsModel", "murmelvane::app::CalendarSettingsModel",
        "murmelvane::app::CloudSyncSettingsModel", "murmelvane::app::AutomationSettingsModel",
        "murmelvane::app::DictationSettingsModel", "murmelvane::app::MenuBarSettingsModel",
        "murmelvane::app::RecordingEngineSettingsModel", "murmelvane::app::DataLocationSettingsModel",
        "murmelvane::app::AdvancedSettingsModel"})
    EXPECT_TRUE(classes.contains(expected)) << expected << " not reached";
  // A property of those models shares its NOTIFY signal only within a declared group; each of them
  // was walked, so none of its groups went unseen.
  for (const std::string& name : modelsNotifyingEachProperty)
    EXPECT_TRUE(classes.contains("murmelvane::app::" + name)) << name << " not reached";
  EXPECT_EQ(shared, sharedNotifySignals);
  // The table of plain lists names only lists a view still reaches.
  for (const auto& listed : plainListsStillToBecomeModels)
    EXPECT_TRUE(lists.contains(listed)) << listed << " is no longer a plain list: take it out of the table";
}

TEST_F(UiContextTest, TheWindowsPortsFromTheOptionsServeTheCoordinator) {
  auto options = this->options();
  options.ports.overlay = &overlay_;
  engine_ = std::make_unique<ApplicationEngine>(std::move(options));
  engine_->start();

  engine_->coordinator().recording().requestStartRecording();
  ASSERT_TRUE(testing::runUntil([&] { return overlay_.shown > 0; }, 20000));
  engine_->coordinator().recording().stopRecording();
  ASSERT_TRUE(testing::runUntil([&] { return !overlay_.visible; }, 20000));
}

TEST_F(UiContextTest, TheWindowsAlertHookShowsAFailedStart) {
  std::vector<std::string> alerts;
  std::vector<CoordinatorNotices::AlertButton> buttons;
  auto options = this->options();
  options.showAlert = [&](const std::string& title, const std::string& message,
                          std::vector<CoordinatorNotices::AlertButton> shown) {
    alerts.push_back(title + ": " + message);
    buttons = std::move(shown);
  };
  std::vector<std::string> copied;
  options.copyToClipboard = [&](const std::string& text) { copied.push_back(text); };
  // A sound server that refuses us: the microphone counts as denied.
  backend_->setAvailable(false);
  engine_ = std::make_unique<ApplicationEngine>(std::move(options));
  engine_->start();

  engine_->coordinator().recording().requestStartRecording();
  ASSERT_TRUE(testing::runUntil([&] { return !alerts.empty(); }, 20000));
  EXPECT_NE(alerts.front().find("Recording Start Failed"), std::string::npos) << alerts.front();
  // Its "Copy Error" button copies through the windows' clipboard hook.
  const auto copy = std::find_if(buttons.begin(), buttons.end(),
                                 [](const auto& button) { return button.title == "Copy Error"; });
  ASSERT_NE(copy, buttons.end());
  copy->action();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied.front().find("Microphone permission is denied"), std::string::npos) << copied.front();
}

}  // namespace
}  // namespace murmelvane::app
