// The settings window's root: selection, page switch, shared state and the on-show steps.
#include "app/shell/SettingsRootModel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/coordinator/AppCoordinator.h"
#include "app/kit/FilePanels.h"
#include "app/kit/PanelTimers.h"
#include "app/onboarding/HybridModeRecommendationModel.h"
#include "app/onboarding/PermissionsPageModel.h"
#include "app/onboarding/SetupModel.h"
#include "app/recaps/RecapsPageModel.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/settings/AdvancedSettingsModel.h"
#include "app/settings/AutomationSettingsModel.h"
#include "app/settings/CalendarSettingsModel.h"
#include "app/settings/CloudSyncSettingsModel.h"
#include "app/settings/DataLocationSettingsModel.h"
#include "app/settings/DictationSettingsModel.h"
#include "app/settings/GlossaryEditorModel.h"
#include "app/settings/MenuBarSettingsModel.h"
#include "app/settings/RecordingAlarmSettingsSectionModel.h"
#include "app/settings/RecordingEngineSettingsModel.h"
#include "app/settings/StorageSettingsModel.h"
#include "app/state/DataLocation.h"
#include "app/state/MeetingAlertTimeout.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/SettingsNavigationState.h"
#include "app/state/UiContext.h"
#include "core/session/DataDirectoryChoice.h"
#include "core/session/SettingsFile.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/audio/MixLevels.h"

namespace murmelvane::app {

namespace {

const platform::Log& rootLog() {
  static const platform::Log log("settings", "Settings");
  return log;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVariant object(QObject* made) { return QVariant::fromValue(made); }

}  // namespace

// MARK: The page switch

const std::vector<SettingsPage>& SettingsPage::table() {
  static const std::vector<SettingsPage> pages = [] {
    std::vector<SettingsPage> made;
    for (const SettingsTab tab : SettingsTabs::all()) made.push_back({tab, placeholderView, true, {}});
    auto set = [&made](SettingsPage page) { made[static_cast<std::size_t>(page.tab)] = std::move(page); };
    set({SettingsTab::aiModel, "AISettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel& root, QObject& owner) {
           auto* page = new AIModelSettingsModel(AIModelSettingsModel::dependencies(context), *root.aiSettings(), &owner);
           page->load();
           return QVariantMap{{"model", object(page)}, {"glossary", object(new GlossaryEditorModel(&context, &owner))}};
         }});
    // The library of recaps fills the column itself, so its frame does not scroll.
    set({SettingsTab::recaps, "RecapsPage.qml", false,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new RecapsPageModel(&context, &owner))}};
         }});
    set({SettingsTab::recording, "RecordingSettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           auto* page = new RecordingEngineSettingsModel(RecordingEngineSettingsModel::dependencies(context), &owner);
           auto* hybrid = new HybridModeRecommendationModel(*context.preferencesModel(), *context.whisper(),
                                                            *context.recorderChoices(), &owner);
           return QVariantMap{{"model", object(page)}, {"hybrid", object(hybrid)}};
         }});
    set({SettingsTab::advanced, "AdvancedSettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel& root, QObject& owner) {
           auto* page = new AdvancedSettingsModel(AdvancedSettingsModel::dependencies(context, root), &owner);
           // The command-line section follows the window's tool state.
           QObject::connect(&root, &SettingsRootModel::cliStateChanged, page,
                            &AdvancedSettingsModel::followCLIState);
           auto* alarms = new RecordingAlarmSettingsSectionModel(*context.preferencesModel(), &context.recordingAlarm(),
                                                                 context.alarmCenter(), &owner);
           return QVariantMap{{"model", object(page)}, {"alarms", object(alarms)}};
         }});
    set({SettingsTab::storage, "StorageSettingsView.qml", true,
         [](UiContext& context, SettingsRootModel& root, QObject& owner) {
           auto* page = new StorageSettingsModel(&context, &owner);
           auto* dataLocation = new DataLocationSettingsModel(
               DataLocationSettingsModel::dependencies(context.dataLocation(), root), &owner);
           return QVariantMap{
               {"model", object(page)}, {"settingsRoot", object(&root)}, {"dataLocation", object(dataLocation)}};
         }});
    set({SettingsTab::calendar, "CalendarSettingsView.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new CalendarSettingsModel(&context, &owner))}};
         }});
    set({SettingsTab::cloudSync, "CloudSyncSettingsView.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new CloudSyncSettingsModel(&context, &owner))}};
         }});
    set({SettingsTab::setup, "SetupPage.qml", true,
         [](UiContext& context, SettingsRootModel& root, QObject& owner) {
           auto dependencies = SetupModel::dependencies(context, *root.aiSettings());
           QPointer<SettingsRootModel> window(&root);
           dependencies.openTab = [window](SettingsTab tab) {
             if (window) window->select(tab);
           };
           return QVariantMap{{"model", object(new SetupModel(std::move(dependencies), &owner))}};
         }});
    set({SettingsTab::permissions, "PermissionsPage.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new PermissionsPageModel(&context, &owner))}};
         }});
    set({SettingsTab::dictation, "DictationSettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new DictationSettingsModel(&context, &owner))},
                              {"glossary", object(new GlossaryEditorModel(&context, &owner))}};
         }});
    set({SettingsTab::automations, "AutomationSettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new AutomationSettingsModel(&context, &owner))}};
         }});
    set({SettingsTab::menuBar, "MenuBarSettingsPage.qml", true,
         [](UiContext& context, SettingsRootModel&, QObject& owner) {
           return QVariantMap{{"model", object(new MenuBarSettingsModel(&context, &owner))}};
         }});
    return made;
  }();
  return pages;
}

const SettingsPage& SettingsPage::of(SettingsTab tab) { return table()[static_cast<std::size_t>(tab)]; }

// MARK: Making

SettingsRootModel::Dependencies SettingsRootModel::dependencies(UiContext& context) {
  Dependencies dependencies;
  dependencies.preferences = context.preferencesModel();
  dependencies.navigation = context.settingsNavigation();
  dependencies.controller = AIModelSettingsModel::controllerEnvironment(context);
  dependencies.openAIKey = context.openAIKey();
  dependencies.tasks = context.tasks();
  dependencies.dataLocation = context.dataLocation();
  dependencies.coordinator = context.coordinator();
  dependencies.context = &context;
  dependencies.cliInstallStatus = [] { return MurmelvaneCLIInstallStatus::current(); };
  dependencies.installCLI = [] { MurmelvaneCLIInstaller::install(); };
  dependencies.startMeetingMonitoring = [&context] { context.desktopActions().startMeetingMonitoring(); };
  return dependencies;
}

SettingsRootModel::SettingsRootModel(UiContext* context, QObject* parent)
    : SettingsRootModel(dependencies(*context), SettingsTab::aiModel, parent) {}

SettingsRootModel::SettingsRootModel(Dependencies dependencies, std::optional<SettingsTab> initialTab, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), selected_(initialTab) {
  if (dependencies_.preferences == nullptr || dependencies_.navigation == nullptr || !dependencies_.tasks ||
      dependencies_.dataLocation == nullptr)
    throw std::invalid_argument(
        "SettingsRootModel needs the preferences, the navigation state, the data location and a task scope");
  if (dependencies_.timers == nullptr) dependencies_.timers = &PanelTimers::system();
  if (!dependencies_.chooseFolder) dependencies_.chooseFolder = &FilePanels::chooseFolder;
  controller_ = std::make_unique<AISettingsController>(dependencies_.controller);
  codexSheet_ = std::make_unique<AISetupPromptSheetModel>(*controller_, AISetupAgent::Codex, dependencies_.copyText);
  claudeSheet_ = std::make_unique<AISetupPromptSheetModel>(*controller_, AISetupAgent::Claude, dependencies_.copyText);
  antigravitySheet_ =
      std::make_unique<AISetupPromptSheetModel>(*controller_, AISetupAgent::Antigravity, dependencies_.copyText);
  if (dependencies_.context) {
    // The recorder column shows this window's provider model and data folder.
    recorderStatus_ = std::make_unique<RecorderStatusModel>(dependencies_.context);
    recorderStatus_->setAISettings(controller_.get());
  }

  std::vector<KeyedListModel::Row> rows;
  for (const auto& section : SettingsTabs::sections()) {
    for (const SettingsTab tab : section.tabs) {
      const QString identifier = qt(SettingsTabs::identifier(tab));
      rows.push_back({identifier,
                      {identifier, qt(SettingsTabs::title(tab)), qt(SettingsTabs::systemImage(tab)), qt(section.title),
                       tab == section.tabs.front()}});
    }
  }
  sidebar_.setRows(std::move(rows));

  SettingsNavigationState* navigation = dependencies_.navigation;
  // A request made while this root exists is taken at once; one made before waits for `shown`.
  connect(navigation, &SettingsNavigationState::requestedTabChanged, this, [this] {
    if (dependencies_.navigation->requestedTab()) takeRequest();
  });
  connect(navigation, &SettingsNavigationState::requested, this, [this](const QString& name) {
    if (const auto tab = SettingsTabs::fromStoredName(name.toStdString())) select(*tab);
  });
  PreferencesModel* preferences = dependencies_.preferences;
  connect(preferences, &PreferencesModel::aiProviderChanged, this,
          [this] { controller_->handleAIProviderChanged(dependencies_.preferences->aiProvider()); });

  // A folder changed elsewhere (the tool's `config`, another window) shows here too.
  connect(dependencies_.dataLocation, &DataLocation::pathChanged, this, &SettingsRootModel::dataDirectoryPathChanged);
  makePage();
}

SettingsRootModel::~SettingsRootModel() {
  lifeline_.end();
  // The pages' models use this root's controller: none outlives it.
  delete pageOwner_;
  for (const auto& page : retiredPages_) delete page.data();
}

template <typename T>
void SettingsRootModel::onWorker(std::function<T()> work, std::function<void(SettingsRootModel&, T)> apply) {
  ++runningTasks_;
  QPointer<SettingsRootModel> self(this);
  dependencies_.tasks.run<T>([work = std::move(work)](std::stop_token) { return work(); },
                             [self, apply = std::move(apply)](T result) {
                               if (!self) return;
                               --self->runningTasks_;
                               apply(*self, std::move(result));
                             });
}

// MARK: Selection and the page

QString SettingsRootModel::selectedTab() const {
  return selected_ ? qt(SettingsTabs::identifier(*selected_)) : QString();
}

void SettingsRootModel::setSelectedTab(const QString& identifier) {
  if (identifier.isEmpty()) return select(std::nullopt);
  const auto tab = SettingsTabs::fromIdentifier(identifier.toStdString());
  if (!tab) {
    rootLog().warning("Ignored the settings page \"" + identifier.toStdString() + "\": no such page");
    return;
  }
  select(*tab);
}

void SettingsRootModel::selectAdjacentTab(int step) {
  const int count = sidebar_.count();
  if (count == 0) return;
  const QString current = qt(SettingsTabs::identifier(shownTab()));
  int row = 0;
  while (row < count && sidebar_.get(row).value("tab").toString() != current) ++row;
  if (row == count) row = 0;
  const long long target = std::clamp<long long>(static_cast<long long>(row) + step, 0, count - 1);
  setSelectedTab(sidebar_.get(static_cast<int>(target)).value("tab").toString());
}

void SettingsRootModel::select(std::optional<SettingsTab> tab) {
  if (tab == selected_) return;
  selected_ = tab;
  emit selectedTabChanged();
  makePage();
}

void SettingsRootModel::makePage() {
  const SettingsTab tab = shownTab();
  if (pageMadeFor_ == tab) return;
  pageMadeFor_ = tab;
  // The view of the old page still holds its models until the new one replaces it: they go a turn
  // of the event loop later.
  if (QObject* old = std::exchange(pageOwner_, nullptr)) {
    retiredPages_.emplace_back(old);
    QTimer::singleShot(0, old, &QObject::deleteLater);
  }
  std::erase_if(retiredPages_, [](const QPointer<QObject>& page) { return page.isNull(); });
  pageOwner_ = new QObject;
  const SettingsPage& page = SettingsPage::of(tab);
  pageView_ = page.view;
  pageProperties_.clear();
  if (page.makeModels && dependencies_.context) {
    pageProperties_ = page.makeModels(*dependencies_.context, *this, *pageOwner_);
  } else if (page.makeModels) {
    // A view that needs models it was not given cannot be made: the placeholder stands in.
    pageView_ = SettingsPage::placeholderView;
  }
  if (pageView_ == std::string_view(SettingsPage::placeholderView))
    pageProperties_ = {{"title", pageTitle()}, {"symbol", pageSymbol()}};
  emit pageChanged();
}

QString SettingsRootModel::pageTab() const { return qt(SettingsTabs::identifier(shownTab())); }
QString SettingsRootModel::pageTitle() const { return qt(SettingsTabs::title(shownTab())); }
QString SettingsRootModel::pageSymbol() const { return qt(SettingsTabs::systemImage(shownTab())); }

QUrl SettingsRootModel::pageSource() const {
  return QUrl(QStringLiteral("qrc:/qt/qml/Murmelvane/") + QString::fromUtf8(pageView_));
}

bool SettingsRootModel::pageScrolls() const { return SettingsPage::of(shownTab()).scrolls; }

void SettingsRootModel::takeRequest() {
  if (const auto tab = dependencies_.navigation->takeRequest()) select(*tab);
}

// MARK: Shared state

QString SettingsRootModel::dataDirectoryPath() const {
  const auto& path = dependencies_.dataLocation->path();
  return path ? QString::fromStdString(path->string()) : QString();
}

void SettingsRootModel::refreshDataDirectory() {
  // Read off the main thread by the data location, which tells every view (this window too) when
  // the folder changed.
  dependencies_.dataLocation->reload();
}

// MARK: The data folder's change

QVariantMap SettingsRootModel::dataDirectoryAlert() const {
  if (!dataDirectoryAlert_) return {};
  return {{"kind", dataDirectoryAlert_->kind},
          {"title", dataDirectoryAlert_->title},
          {"text", dataDirectoryAlert_->text},
          {"buttons", dataDirectoryAlert_->buttons},
          {"warning", dataDirectoryAlert_->warning}};
}

void SettingsRootModel::showDataDirectoryAlert(DataDirectoryAlert alert) {
  dataDirectoryAlert_ = std::move(alert);
  emit dataDirectoryAlertChanged();
}

void SettingsRootModel::endDataDirectoryChange() {
  changingDataDirectory_ = false;
  confirmedDataDirectory_.clear();
  if (dataDirectoryAlert_) {
    dataDirectoryAlert_.reset();
    emit dataDirectoryAlertChanged();
  }
}

void SettingsRootModel::chooseDataDirectory() {
  if (changingDataDirectory_) return;
  changingDataDirectory_ = true;
  if (AppCoordinator* coordinator = dependencies_.coordinator) {
    // Sessions of one recording or job must not end up split across two folders.
    if (coordinator->recording().recordingState() != RecordingState::idle ||
        coordinator->processing().backgroundProcessingCount() != 0) {
      showDataDirectoryAlert({"busy", "Recording or processing in progress",
                              "Change the data folder after the current recording and processing finish, so a "
                              "session is not split across two folders.",
                              {"OK"}, true});
      return;
    }
  }
  QPointer<SettingsRootModel> self(this);
  dependencies_.chooseFolder("Choose Data Directory", dataDirectoryPath(), [self](std::optional<QString> chosen) {
    if (!self) return;
    if (!chosen || chosen->isEmpty()) return self->endDataDirectoryChange();
    self->checkChosenDataDirectory(*chosen);
  });
}

void SettingsRootModel::checkChosenDataDirectory(const QString& chosen) {
  struct Check {
    enum class Outcome { same, notWritable, confirm } outcome;
    QString folder, current, reason;
  };
  onWorker<Check>(
      [read = dependencies_.dataLocation->freshReader(), chosen, shown = dataDirectoryPath()]() -> Check {
        const std::string text = chosen.toStdString();
        std::filesystem::path folder;
        try {
          folder = DataDirectoryChoice::resolved(text);
        } catch (const Error& error) {
          return {Check::Outcome::notWritable, chosen, {}, QString::fromStdString(error.description())};
        }
        QString current = shown;
        try {
          current = QString::fromStdString(read().string());
        } catch (const std::exception& error) {
          rootLog().warning(std::string("Could not read the data folder's setting: ") + error.what());
        }
        const QString resolved = QString::fromStdString(folder.string());
        std::error_code ignored;
        const auto currentFolder = std::filesystem::weakly_canonical(current.toStdString(), ignored);
        if (!current.isEmpty() && currentFolder == folder) return {Check::Outcome::same, resolved, current, {}};
        try {
          DataDirectoryChoice::probeWritable(folder);
        } catch (const Error& error) {
          return {Check::Outcome::notWritable, resolved, current, QString::fromStdString(error.description())};
        }
        return {Check::Outcome::confirm, resolved, current, {}};
      },
      [](SettingsRootModel& self, Check check) {
        switch (check.outcome) {
          case Check::Outcome::same:
            return self.endDataDirectoryChange();
          case Check::Outcome::notWritable:
            return self.showDataDirectoryAlert(
                {"notWritable", "Folder is not writable",
                 "Murmelvane cannot save recordings to " + check.folder + ": " + check.reason, {"OK"}, true});
          case Check::Outcome::confirm:
            self.confirmedDataDirectory_ = check.folder;
            return self.showDataDirectoryAlert(
                {"confirm", "Existing recordings stay where they are",
                 "New recordings will be saved to:\n" + check.folder + "\n\nYour existing recordings remain in:\n" +
                     check.current +
                     "\n\nThey will no longer appear in Murmelvane unless you move them into the new folder yourself.",
                 {"Use New Folder", "Cancel"}, false});
        }
      });
}

void SettingsRootModel::answerDataDirectoryAlert(int button) {
  if (!dataDirectoryAlert_) return;
  if (dataDirectoryAlert_->kind == "confirm" && button == 0) {
    const QString folder = confirmedDataDirectory_;
    dataDirectoryAlert_.reset();
    emit dataDirectoryAlertChanged();
    return storeDataDirectory(folder);
  }
  endDataDirectoryChange();
}

void SettingsRootModel::storeDataDirectory(const QString& folder) {
  onWorker<std::optional<QString>>(
      [path = std::filesystem::path(folder.toStdString())]() -> std::optional<QString> {
        try {
          SettingsFile::update([&path](platform::Json& settings) { SettingsFile::setDataDirectoryPath(settings, path); });
          return std::nullopt;
        } catch (const Error& error) {
          return QString::fromStdString(error.description());
        }
      },
      [](SettingsRootModel& self, std::optional<QString> failure) {
        if (failure) {
          // The shown path stays the stored one: the change did not happen, and the person is told.
          rootLog().error("Could not store the data folder: " + failure->toStdString());
          self.confirmedDataDirectory_.clear();
          return self.showDataDirectoryAlert(
              {"storeFailed", "Data folder not changed",
               "Murmelvane could not save the new data folder in settings.json: " + *failure, {"OK"}, true});
        }
        // The data location reads the stored folder and tells every view, this window among them.
        self.dependencies_.dataLocation->reload();
        self.endDataDirectoryChange();
      });
}

// MARK: The command-line tool and the defaults

void SettingsRootModel::applyCLIStatus(std::uint64_t generation, MurmelvaneCLIInstallStatus status) {
  // A refresh that started before an install finished must not bring back the older state.
  if (generation < cliStatusShown_) return;
  cliStatusShown_ = generation;
  cliInstallStatus_ = std::move(status);
}

void SettingsRootModel::refreshMurmelvaneCLIStatus() {
  if (isRefreshingCLI_ || !dependencies_.cliInstallStatus) return;
  isRefreshingCLI_ = true;
  cliMessage_.reset();
  emit cliStateChanged();
  using Numbered = std::pair<std::uint64_t, MurmelvaneCLIInstallStatus>;
  onWorker<Numbered>(
      [read = dependencies_.cliInstallStatus, counter = cliStatusCounter_] {
        const std::uint64_t generation = ++*counter;
        return Numbered{generation, read()};
      },
      [](SettingsRootModel& self, Numbered numbered) {
        self.applyCLIStatus(numbered.first, std::move(numbered.second));
        self.isRefreshingCLI_ = false;
        emit self.cliStateChanged();
      });
}

void SettingsRootModel::installMurmelvaneCLI() {
  if (isInstallingCLI_ || !dependencies_.installCLI || !dependencies_.cliInstallStatus) return;
  isInstallingCLI_ = true;
  cliMessage_.reset();
  emit cliStateChanged();
  struct Outcome {
    std::uint64_t generation = 0;
    std::optional<MurmelvaneCLIInstallStatus> status;
    std::string failure;
  };
  onWorker<Outcome>(
      [install = dependencies_.installCLI, read = dependencies_.cliInstallStatus, counter = cliStatusCounter_] {
        Outcome outcome;
        try {
          install();
        } catch (const Error& error) {
          outcome.failure = error.description();
          return outcome;
        } catch (const std::exception& error) {
          outcome.failure = error.what();
          return outcome;
        }
        // The status after the install is newer than that of any refresh that began reading before.
        outcome.generation = ++*counter;
        outcome.status = read();
        return outcome;
      },
      [](SettingsRootModel& self, Outcome outcome) {
        if (outcome.status) {
          self.applyCLIStatus(outcome.generation, *outcome.status);
          self.cliMessage_ = outcome.status->message.value_or("CLI installed at " + outcome.status->managedPath + ".");
        } else {
          rootLog().error("CLI install failed: " + outcome.failure);
          self.cliMessage_ = "CLI install failed: " + outcome.failure;
        }
        self.isInstallingCLI_ = false;
        emit self.cliStateChanged();
      });
}

void SettingsRootModel::resetAdvancedDefaults() {
  PreferencesModel& preferences = *dependencies_.preferences;
  preferences.setProcessingMode(QStringLiteral("gemini"));
  preferences.setWhisperModel(QString::fromLatin1(WhisperModelVariant::defaultModelId));
  preferences.setWhisperLanguage(QStringLiteral("auto"));
  preferences.setLiveTranscriptAutoStart(false);
  preferences.setCodexModel(QString());
  preferences.setCodexReasoningEffort(QString());
  controller_->resetGeminiDefaults();
  // The single-precision default, widened, as the recorder reads it.
  preferences.setAudioSystemMixLevel(static_cast<double>(platform::MixLevels::defaultSystem));
  preferences.setAudioMicMixLevel(static_cast<double>(platform::MixLevels::defaultMicrophone));
  // The one default the alerts use while the key is unset, not a second one.
  preferences.setMeetingAlertTimeout(MeetingAlertTimeout::defaultSeconds);
  preferences.setMeetingDetectionEnabled(true);
  preferences.setMissedMeetingAlertsEnabled(true);
  preferences.setAudioChannelActivityEnabled(true);
  if (dependencies_.startMeetingMonitoring) dependencies_.startMeetingMonitoring();
}

void SettingsRootModel::setQuit(std::function<void()> quit) {
  const bool offered = offersQuit();
  quit_ = std::move(quit);
  if (offersQuit() != offered) emit offersQuitChanged();
}

void SettingsRootModel::quit() {
  if (quit_) quit_();
}

// MARK: Showing

void SettingsRootModel::shown() {
  if (shown_) return;
  shown_ = true;
  // A request made while no window was open.
  takeRequest();
  refreshDataDirectory();
  if (dependencies_.openAIKey) dependencies_.openAIKey->reload();
  controller_->loadSettings();
  refreshMurmelvaneCLIStatus();
  // The provider's agent is checked unless it has been.
  controller_->verifyWhenShown(
      AIProviders::fromRawValue(dependencies_.preferences->aiProvider().toStdString())
          .value_or(AIProvider::gemini));
  scheduleRefresh();
}

void SettingsRootModel::hidden() {
  shown_ = false;
  ++refreshGeneration_;
}

void SettingsRootModel::scheduleRefresh() {
  const unsigned generation = ++refreshGeneration_;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  dependencies_.timers->after(settingsRefreshInterval, [this, alive, generation] {
    if (!alive.isAlive() || generation != refreshGeneration_) return;
    refreshDataDirectory();
    controller_->refreshCodexDefaults();
    scheduleRefresh();
  });
}

}  // namespace murmelvane::app
