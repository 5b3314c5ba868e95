// The settings window's root: which page is selected (from the sidebar, a page request, or the
// Setup page), the page shown for it with the models it is given, the sidebar's rows, and the
// state several pages share: the preferences, the data folder's path (read again every 2 s while
// the window is shown), the window's own AI settings controller with its three setup sheets, and
// the command-line tool's install state with its refresh and install. It owns the change of the data folder, which the Recording, Storage and
// Advanced pages offer: never during a recording or processing, only to a folder that can be
// written, after a confirmation, and without moving any recording. When it is shown and whenever
// the provider changes, the provider's agent is checked unless it has been.
//
// Threading: a QObject of the main thread. The data folder is read, and the command-line tool probed
// and installed, on pool workers; results are applied on the main thread while the model lives.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/KeyedListModel.h"
#include "app/settings/AISettingsController.h"
#include "app/settings/AISetupPromptSheetModel.h"
#include "app/settings/SettingsWindowState.h"
#include "app/shell/RecorderStatusModel.h"
#include "app/state/SettingsTab.h"
#include "app/tool/MurmelvaneCLIInstallStatus.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::app {

class DataLocation;
class OpenAIKeyModel;

class AppCoordinator;
class PanelTimers;
class PreferencesModel;
class SettingsNavigationState;
class SettingsRootModel;
class UiContext;

// One row of the page switch: the tab, the view that shows its page, whether the page scrolls
// inside the window, and the models the view is given (its initial properties), made afresh each
// time the page is shown. A tab without a view of its own shows the placeholder page.
struct SettingsPage {
  SettingsTab tab;
  const char* view;
  bool scrolls;
  std::function<QVariantMap(UiContext& context, SettingsRootModel& root, QObject& owner)> makeModels;

  static constexpr const char* placeholderView = "SettingsPlaceholderPage.qml";
  // Every tab's page, in the tabs' declaration order.
  static const std::vector<SettingsPage>& table();
  static const SettingsPage& of(SettingsTab tab);
};

class SettingsRootModel : public QObject, public SettingsWindowState {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  // The selected tab's identifier ("aiModel"…), empty when none is selected; the sidebar writes it.
  Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged FINAL)
  // The page shown: the selected tab's, the AI page when none is selected.
  Q_PROPERTY(QString pageTab READ pageTab NOTIFY pageChanged FINAL)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY pageChanged FINAL)
  Q_PROPERTY(QString pageSymbol READ pageSymbol NOTIFY pageChanged FINAL)
  Q_PROPERTY(QUrl pageSource READ pageSource NOTIFY pageChanged FINAL)
  Q_PROPERTY(QVariantMap pageProperties READ pageProperties NOTIFY pageChanged FINAL)
  Q_PROPERTY(bool pageScrolls READ pageScrolls NOTIFY pageChanged FINAL)
  // The sidebar's rows in display order, keyed by the tab's identifier; roles "tab", "title",
  // "symbol", "section" (the group's heading) and "startsSection" (the group's first row).
  Q_PROPERTY(murmelvane::app::KeyedListModel* sidebar READ sidebar CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AISettingsController* aiSettings READ aiSettings CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AISetupPromptSheetModel* codexSheet READ codexSheet CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AISetupPromptSheetModel* claudeSheet READ claudeSheet CONSTANT FINAL)
  Q_PROPERTY(murmelvane::app::AISetupPromptSheetModel* antigravitySheet READ antigravitySheet CONSTANT FINAL)
  Q_PROPERTY(QString dataDirectoryPath READ dataDirectoryPath NOTIFY dataDirectoryPathChanged FINAL)
  // The alert of the data folder's change the window shows, modal, while it is not empty: "kind"
  // ("busy", "notWritable", "confirm", "storeFailed"), "title", "text", "buttons" (texts, the
  // first the default) and "warning" (its style). The window answers with `answerDataDirectoryAlert`.
  Q_PROPERTY(QVariantMap dataDirectoryAlert READ dataDirectoryAlert NOTIFY dataDirectoryAlertChanged FINAL)
  // The recorder column's model over the engine, fed the window's AI settings and data folder;
  // null without the engine's context.
  Q_PROPERTY(murmelvane::app::RecorderStatusModel* recorderStatus READ recorderStatus CONSTANT FINAL)
  // Whether the window offers the tray menu's quit: where no tray icon shows, the window is the
  // application, and the way out has to be on it.
  Q_PROPERTY(bool offersQuit READ offersQuit NOTIFY offersQuitChanged FINAL)

 public:
  static constexpr std::chrono::milliseconds settingsRefreshInterval{2000};

  struct Dependencies {
    // Required: the preferences as views bind to them, and the application's page requests.
    PreferencesModel* preferences = nullptr;
    SettingsNavigationState* navigation = nullptr;
    // The window's own controller is made over this.
    AISettingsController::Environment controller;
    // Whether an OpenAI key is stored: read again each time the window comes up (another program
    // may have changed the keyring). None: nothing is read.
    OpenAIKeyModel* openAIKey = nullptr;
    // Required: the engine's data location, the one owner of the data folder: the window shows its
    // folder, asks it to read settings.json again while shown, and has it read a stored folder.
    DataLocation* dataLocation = nullptr;
    // What holds off a change of the data folder: its recording state and processing jobs. Without
    // it nothing does.
    AppCoordinator* coordinator = nullptr;
    // The folder panel: shown with a title and the folder it starts in, it answers once, later, with
    // the chosen folder or nullopt when it was cancelled. A directories-only file dialog by default.
    using ChooseFolder = std::function<void(const QString& title, const QString& startFolder,
                                            std::function<void(std::optional<QString>)> done)>;
    ChooseFolder chooseFolder;
    // The periodic refresh's timer (the system's by default).
    PanelTimers* timers = nullptr;
    // Where the pages' models come from; without it no page is given a model.
    UiContext* context = nullptr;
    // The setup sheets' clipboard (the desktop's by default).
    AISetupPromptSheetModel::CopyText copyText;
    // Block (run on workers): the command-line tool's status (never fails), and linking the command
    // (throws murmelvane::Error). Without them the status stays the placeholder.
    std::function<MurmelvaneCLIInstallStatus()> cliInstallStatus;
    std::function<void()> installCLI;
    // The scope those workers run in (required): its owner stops and joins them before the data
    // location ends (the engine's).
    platform::TaskScope tasks;
    // The meeting detector's monitoring, which the reset starts again (nothing when empty).
    std::function<void()> startMeetingMonitoring;
  };

  // Over the engine of the context, starting on the AI page (as a new window does).
  Q_INVOKABLE explicit SettingsRootModel(murmelvane::app::UiContext* context, QObject* parent = nullptr);
  SettingsRootModel(Dependencies dependencies, std::optional<SettingsTab> initialTab, QObject* parent = nullptr);
  ~SettingsRootModel() override;

  static Dependencies dependencies(UiContext& context);

  QString selectedTab() const;
  std::optional<SettingsTab> selected() const { return selected_; }
  // An identifier; empty clears the selection; any other text is logged and ignored.
  void setSelectedTab(const QString& identifier);
  void select(std::optional<SettingsTab> tab);
  // The Setup page's jump to the page where a step is done.
  Q_INVOKABLE void openTab(const QString& identifier) { setSelectedTab(identifier); }
  // The sidebar's arrow keys: selects the row `step` rows after the selected one in the sidebar's
  // order (before it when negative), held at the first and the last row; Home and End are a step
  // past either end. Without a selection the shown page's row counts as selected.
  Q_INVOKABLE void selectAdjacentTab(int step);

  SettingsTab shownTab() const { return selected_.value_or(SettingsTab::aiModel); }
  QString pageTab() const;
  QString pageTitle() const;
  QString pageSymbol() const;
  QUrl pageSource() const;
  QVariantMap pageProperties() const { return pageProperties_; }
  bool pageScrolls() const;

  KeyedListModel* sidebar() { return &sidebar_; }
  AISettingsController* aiSettings() { return controller_.get(); }
  RecorderStatusModel* recorderStatus() { return recorderStatus_.get(); }
  AISetupPromptSheetModel* codexSheet() { return codexSheet_.get(); }
  AISetupPromptSheetModel* claudeSheet() { return claudeSheet_.get(); }
  AISetupPromptSheetModel* antigravitySheet() { return antigravitySheet_.get(); }
  PreferencesModel& preferences() const { return *dependencies_.preferences; }

  QString dataDirectoryPath() const;
  QVariantMap dataDirectoryAlert() const;

  // The data folder's change: refused with an alert while a recording (or a paused one) or any
  // processing runs; else the folder panel; a chosen folder that is not the current one is checked
  // with a write probe (on a worker), then the change is explained and, once confirmed, stored
  // in settings.json (on a worker; a failure is told). Recordings stay where they are. A call while
  // a change is under way does nothing.
  Q_INVOKABLE void chooseDataDirectory() override;
  // The button pressed in the shown alert, by its index in "buttons"; -1 for a dismissal.
  Q_INVOKABLE void answerDataDirectoryAlert(int button);
  // Whether a change is under way (panel, check, alert or store).
  bool isChangingDataDirectory() const { return changingDataDirectory_; }

  // The window came up: takes a waiting page request, reads the data folder and the OpenAI key,
  // reloads the AI settings and checks the provider's agent when it has not been; then refreshes
  // every 2 s until `hidden`.
  Q_INVOKABLE void shown();
  Q_INVOKABLE void hidden();
  bool isShown() const { return shown_; }

  // Data-folder and tool work started and not yet applied.
  int runningTasks() const { return runningTasks_; }

  // The command-line tool: the last status (a placeholder naming only the managed path until the
  // first refresh), the two busy flags and the outcome line of the last install.
  const MurmelvaneCLIInstallStatus& cliInstallStatus() const override { return cliInstallStatus_; }
  bool isRefreshingMurmelvaneCLI() const override { return isRefreshingCLI_; }
  bool isInstallingMurmelvaneCLI() const override { return isInstallingCLI_; }
  const std::optional<std::string>& murmelvaneCLIMessage() const override { return cliMessage_; }
  // Both return at once; the work runs on a worker. A second call while its own kind runs does
  // nothing. Each status carries the order in which its computation started: one that started
  // before the status on screen was computed never replaces it.
  Q_INVOKABLE void refreshMurmelvaneCLIStatus() override;
  Q_INVOKABLE void installMurmelvaneCLI() override;
  // Puts the processing, audio and meeting preferences back to their defaults, at once.
  Q_INVOKABLE void resetAdvancedDefaults() override;

  bool offersQuit() const { return static_cast<bool>(quit_); }
  // The application's quit the window offers (none while empty).
  void setQuit(std::function<void()> quit);
  // The window's "Quit Murmelvane": the same quit as the tray menu's, which asks first while a
  // recording runs or is processed.
  Q_INVOKABLE void quit();

 signals:
  void selectedTabChanged();
  void pageChanged();
  void dataDirectoryPathChanged();
  void dataDirectoryAlertChanged();
  void cliStateChanged();
  void offersQuitChanged();

 private:
  void makePage();
  void takeRequest();
  void refreshDataDirectory();
  void scheduleRefresh();
  struct DataDirectoryAlert {
    QString kind, title, text;
    QStringList buttons;
    bool warning = false;
  };
  void showDataDirectoryAlert(DataDirectoryAlert alert);
  void checkChosenDataDirectory(const QString& chosen);
  void storeDataDirectory(const QString& folder);
  void endDataDirectoryChange();
  void applyCLIStatus(std::uint64_t generation, MurmelvaneCLIInstallStatus status);
  template <typename T>
  void onWorker(std::function<T()> work, std::function<void(SettingsRootModel&, T)> apply);

  Dependencies dependencies_;
  std::function<void()> quit_;
  std::unique_ptr<AISettingsController> controller_;
  std::unique_ptr<AISetupPromptSheetModel> codexSheet_;
  std::unique_ptr<AISetupPromptSheetModel> claudeSheet_;
  std::unique_ptr<AISetupPromptSheetModel> antigravitySheet_;
  std::unique_ptr<RecorderStatusModel> recorderStatus_;  // after the controller it reads: goes first
  KeyedListModel sidebar_{{"tab", "title", "symbol", "section", "startsSection"}};
  std::optional<SettingsTab> selected_;
  // What the shown page's models belong to; the previous page's go once its view has let go.
  QObject* pageOwner_ = nullptr;
  std::vector<QPointer<QObject>> retiredPages_;
  std::optional<SettingsTab> pageMadeFor_;
  const char* pageView_ = SettingsPage::placeholderView;
  QVariantMap pageProperties_;
  bool changingDataDirectory_ = false;
  std::optional<DataDirectoryAlert> dataDirectoryAlert_;
  // The folder the shown confirmation would store.
  QString confirmedDataDirectory_;
  bool shown_ = false;
  MurmelvaneCLIInstallStatus cliInstallStatus_;
  bool isRefreshingCLI_ = false;
  bool isInstallingCLI_ = false;
  std::optional<std::string> cliMessage_;
  // Numbers the status computations as they begin reading (on workers); the status shown is the
  // highest-numbered one that arrived.
  std::shared_ptr<std::atomic<std::uint64_t>> cliStatusCounter_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::uint64_t cliStatusShown_ = 0;
  // Each show starts a new refresh chain; a chain of an earlier show ends at its next step.
  unsigned refreshGeneration_ = 0;
  int runningTasks_ = 0;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
