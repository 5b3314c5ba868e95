// label: ui
// The settings window's root over the real preferences, settings.json and (for the OpenAI key) the
// test session's keyring, with the refresh's timer moved by hand: a page request waits for a root
// and is taken when it is shown; the shared request's signal selects a page by any of its names
// and a text that is no page changes nothing; the provider's agent is checked once when the window
// is shown and when the provider changes; a change of the
// data folder made outside shows within one 2 s step; the OpenAI key stored meanwhile by another
// program is read again when the window comes up; the page switch gives every tab a page, the AI, Recording,
// Tray and Advanced pages their own; the command-line tool's status is read once at a time, an install shows
// its outcome (over a temporary folder and this build's tool), a refresh that began before an install never
// replaces the install's newer status; the reset writes the defaults and nothing else; and the sidebar's
// arrow keys select the neighbouring row, held at either end.
#include "app/shell/SettingsRootModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/PanelFakes.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/state/DataLocation.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/state/SettingsNavigationState.h"
#include "app/support/QtTestLoop.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/TestEnvironment.h"
#include "support/ui/AISettingsFixture.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::runUntil;

class SettingsRootModelTest : public ::testing::Test {
 protected:
  SettingsRootModelTest() {
    testing::qtApplication();
    writeDataDirectory(home_.path() / "Recordings");
    // The one owner of the data folder, as the engine has it, without its watch of settings.json:
    // the window's refresh is what asks it to read the file again.
    location_ = std::make_unique<DataLocation>(DataLocation::Options{{}, std::nullopt, tasks_});
  }

  void writeDataDirectory(const fs::path& folder) {
    home_.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", folder.string()}}.dump());
  }

  std::unique_ptr<SettingsRootModel> root(std::optional<SettingsTab> initial = SettingsTab::aiModel,
                                          SettingsRootModel::Dependencies dependencies = {}) {
    dependencies.preferences = &preferencesModel_;
    dependencies.navigation = &navigation_;
    dependencies.controller = environment_;
    dependencies.tasks = tasks_;
    dependencies.dataLocation = location_.get();
    dependencies.timers = &timers_;
    dependencies.copyText = [](const QString&) {};
    auto made = std::make_unique<SettingsRootModel>(std::move(dependencies), initial);
    settle(*made);
    return made;
  }
  // Runs what was posted so far (the preferences' announcements among it).
  static void events() {
    bool done = false;
    platform::MainThread::post([&done] { done = true; });
    ASSERT_TRUE(runUntil([&done] { return done; }));
  }
  // The announcements posted so far, the work they started (the data location's readings too), and
  // what that work posted.
  void settle(SettingsRootModel& model) {
    events();
    ASSERT_TRUE(runUntil([&] {
      return model.runningTasks() == 0 && model.aiSettings()->runningTasks() == 0 && tasks_.isFinished();
    }));
    events();
  }

  testing::TemporaryHome home_;
  // No agent on PATH: a check finds it missing at once.
  testing::ScriptsOnPath path_{true};
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  PreferencesModel preferencesModel_{preferences_};
  // The engine's: it keeps the stored processing mode in step with the provider.
  RecorderChoices choices_{{nullptr, nullptr, &preferences_, &preferencesModel_}};
  SettingsNavigationState navigation_;
  // The models' work ends before the home it reads goes.
  platform::TaskRoot tasks_;
  AISettingsController::Environment environment_ = testing::aiSettingsEnvironment(home_.path(), preferences_, tasks_);
  std::unique_ptr<DataLocation> location_;
  fakes::ManualPanelTimers timers_;
};

TEST_F(SettingsRootModelTest, APageRequestWaitsForARootAndIsTakenWhenItIsShown) {
  // Without a request the window shows the tab it was made with.
  auto first = root(SettingsTab::aiModel);
  first->shown();
  EXPECT_EQ(first->selectedTab(), "aiModel");
  first.reset();

  navigation_.open(SettingsTab::calendar);
  auto second = root(SettingsTab::aiModel);
  EXPECT_EQ(second->selectedTab(), "aiModel") << "taken when shown, not when made";
  EXPECT_EQ(navigation_.requestedTab(), SettingsTab::calendar);
  second->shown();
  EXPECT_EQ(second->selectedTab(), "calendar");
  EXPECT_FALSE(navigation_.requestedTab());

  // A request while the root exists is followed at once and does not wait for another root.
  navigation_.open(SettingsTab::storage);
  EXPECT_EQ(second->selectedTab(), "storage");
  EXPECT_FALSE(navigation_.requestedTab());
}

TEST_F(SettingsRootModelTest, TheRequestSignalSelectsByAnyNameAndATextThatIsNoPageChangesNothing) {
  auto model = root(SettingsTab::aiModel);
  model->shown();
  QSignalSpy selected(model.get(), &SettingsRootModel::selectedTabChanged);
  emit navigation_.requested("Summaries");
  EXPECT_EQ(model->selectedTab(), "recaps");
  for (const char* name : {"Nowhere", "", "summaries", "42"}) emit navigation_.requested(name);
  EXPECT_EQ(model->selectedTab(), "recaps");
  model->setSelectedTab("no-such-tab");
  EXPECT_EQ(model->selectedTab(), "recaps");
  EXPECT_EQ(selected.count(), 1);
  // The Setup page's jump, and a cleared selection, which shows the AI page.
  model->openTab("calendar");
  EXPECT_EQ(model->selectedTab(), "calendar");
  model->setSelectedTab("");
  EXPECT_EQ(model->selectedTab(), "");
  EXPECT_EQ(model->pageTab(), "aiModel");
  EXPECT_TRUE(model->pageScrolls());
}

TEST_F(SettingsRootModelTest, TheProvidersAgentIsCheckedOnceWhenShownAndWhenTheProviderChanges) {
  preferences_.set("ai_provider", "codex");
  events();
  auto model = root();
  AISettingsController& controller = *model->aiSettings();
  QSignalSpy checking(&controller, &AISettingsController::isVerifyingCodexChanged);
  EXPECT_FALSE(controller.codexVerification()) << "nothing before the window is shown";
  model->shown();
  settle(*model);
  ASSERT_TRUE(controller.codexVerification());
  EXPECT_FALSE(controller.codexVerification()->isReady);
  EXPECT_EQ(checking.count(), 2) << "one check: started, then done";
  // No Codex on this computer: the window's own check hangs no sheet over it (its page says why).
  EXPECT_FALSE(controller.codexVerification()->version);
  EXPECT_FALSE(controller.showCodexSetupPrompt());
  EXPECT_FALSE(model->codexSheet()->shown());

  // A change of the provider checks the new one's agent; one that has a result is not checked again.
  preferences_.set("ai_provider", "claude");
  settle(*model);
  ASSERT_TRUE(controller.claudeVerification()) << "the new provider's agent is checked";
  preferences_.set("ai_provider", "codex");
  settle(*model);
  EXPECT_EQ(checking.count(), 2);
}

// A Codex that is there but not signed in: the window's own check as it is shown hangs no sheet over
// it (its pages say how to sign in); the sheet comes with a check the person asks for.
TEST_F(SettingsRootModelTest, AnAgentThatIsThereButNotReadyOffersItsSheetOnlyWhenAskedFor) {
  home_.writeFile(".local/bin/codex",
                  "#!/bin/sh\n[ \"$1\" = --version ] && { echo codex-cli 0.99.0; exit 0; }\necho 'Not logged "
                  "in'; exit 1\n");
  std::filesystem::permissions(home_.path() / ".local/bin/codex", std::filesystem::perms::owner_all);
  preferences_.set("ai_provider", "codex");
  events();
  auto model = root();
  AISettingsController& controller = *model->aiSettings();
  model->shown();
  settle(*model);
  ASSERT_TRUE(controller.codexVerification());
  EXPECT_TRUE(controller.codexVerification()->version);
  EXPECT_FALSE(controller.codexVerification()->isReady);
  EXPECT_FALSE(controller.showCodexSetupPrompt());
  EXPECT_FALSE(model->codexSheet()->shown());

  controller.verifyCodex();
  settle(*model);
  ASSERT_FALSE(controller.isVerifyingCodex());
  EXPECT_TRUE(controller.showCodexSetupPrompt());
  EXPECT_TRUE(model->codexSheet()->shown());
}

TEST_F(SettingsRootModelTest, ADataFolderChangedOutsideShowsWithinTwoSecondsWhileShown) {
  auto model = root();
  EXPECT_EQ(model->dataDirectoryPath().toStdString(), (home_.path() / "Recordings").string());
  model->shown();
  settle(*model);
  ASSERT_EQ(timers_.pendingDelays(), std::vector<std::chrono::milliseconds>{SettingsRootModel::settingsRefreshInterval});

  writeDataDirectory(home_.path() / "Elsewhere");
  QSignalSpy changed(model.get(), &SettingsRootModel::dataDirectoryPathChanged);
  timers_.advance(std::chrono::milliseconds(1999));
  settle(*model);
  EXPECT_EQ(changed.count(), 0);
  timers_.advance(std::chrono::milliseconds(1));
  settle(*model);
  EXPECT_EQ(model->dataDirectoryPath().toStdString(), (home_.path() / "Elsewhere").string());
  EXPECT_EQ(changed.count(), 1);
  // An unchanged folder is not announced again.
  timers_.advance(SettingsRootModel::settingsRefreshInterval);
  settle(*model);
  EXPECT_EQ(changed.count(), 1);

  // A settings file that cannot be read keeps the folder shown.
  SettingsFile::setDamagedFilePolicy(SettingsFile::DamagedFile::refuse);
  home_.writeFile(".config/murmelvane-app/settings.json", "{\"dataDirectory\": 42}");
  timers_.advance(SettingsRootModel::settingsRefreshInterval);
  settle(*model);
  EXPECT_EQ(model->dataDirectoryPath().toStdString(), (home_.path() / "Elsewhere").string());

  // Hidden, the window stops refreshing; shown again, it starts over.
  model->hidden();
  writeDataDirectory(home_.path() / "Third");
  timers_.advance(SettingsRootModel::settingsRefreshInterval * 3);
  settle(*model);
  EXPECT_EQ(model->dataDirectoryPath().toStdString(), (home_.path() / "Elsewhere").string());
  model->shown();
  settle(*model);
  EXPECT_EQ(model->dataDirectoryPath().toStdString(), (home_.path() / "Third").string());
}

TEST_F(SettingsRootModelTest, TheOpenAIKeyIsReadAgainWhenTheWindowComesUp) {
  if (!testing::TestOpenAIKeyring::available())
    GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
  testing::TestOpenAIKeyring keyring("settings-root", preferences_);
  OpenAIKeyModel key(keyring.keyring(), tasks_);
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  ASSERT_FALSE(key.hasStoredKey());
  SettingsRootModel::Dependencies dependencies;
  dependencies.openAIKey = &key;
  auto model = root(SettingsTab::aiModel, dependencies);
  // Stored by another program while the window was away.
  ASSERT_TRUE(keyring.store("sk-stored"));
  model->shown();
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  EXPECT_TRUE(key.hasStoredKey());
  model->hidden();
  ASSERT_TRUE(keyring.store(std::nullopt));
  model->shown();
  ASSERT_TRUE(runUntil([&] { return !key.isBusy(); }));
  EXPECT_FALSE(key.hasStoredKey());
}

TEST_F(SettingsRootModelTest, EveryTabHasAPageAndTheSidebarListsThemInTheirGroups) {
  const auto& table = SettingsPage::table();
  ASSERT_EQ(table.size(), SettingsTabs::all().size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(std::string(SettingsTabs::identifier(table[i].tab)));
    EXPECT_EQ(table[i].tab, SettingsTabs::all()[i]);
    EXPECT_NE(table[i].view, nullptr);
    EXPECT_EQ(table[i].scrolls, table[i].tab != SettingsTab::recaps) << "the Recaps page fills the column";
  }
  EXPECT_STREQ(SettingsPage::of(SettingsTab::aiModel).view, "AISettingsPage.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::menuBar).view, "MenuBarSettingsPage.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::recaps).view, "RecapsPage.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::recording).view, "RecordingSettingsPage.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::advanced).view, "AdvancedSettingsPage.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::storage).view, "StorageSettingsView.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::calendar).view, "CalendarSettingsView.qml");
  EXPECT_STREQ(SettingsPage::of(SettingsTab::cloudSync).view, "CloudSyncSettingsView.qml");

  // A tab still without a view of its own, while there is one.
  std::optional<SettingsTab> unbuilt;
  for (const auto& page : table) {
    if (page.view == std::string_view(SettingsPage::placeholderView)) unbuilt = page.tab;
  }
  auto model = root(unbuilt.value_or(SettingsTab::calendar));
  QAbstractItemModelTester tester(model->sidebar(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<std::string> rows;
  for (int row = 0; row < model->sidebar()->count(); ++row) {
    const auto values = model->sidebar()->get(row);
    rows.push_back(values["section"].toString().toStdString() + "/" + values["tab"].toString().toStdString() + "/" +
                   values["title"].toString().toStdString() + "/" + values["symbol"].toString().toStdString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Core/aiModel/AI/cpu", "Core/recording/Recording/waveform",
                      "Core/dictation/Dictation/text.cursor", "Core/recaps/Recaps/doc.text.magnifyingglass",
                      "Workspace/storage/Storage/externaldrive", "Workspace/calendar/Calendar/calendar",
                      "Workspace/cloudSync/Cloud Sync/icloud.and.arrow.up",
                      "Workspace/automations/Automations/bolt.horizontal.circle",
                      "App/menuBar/Tray/menubar.rectangle", "App/setup/Setup/checklist.checked",
                      "App/permissions/Permissions/lock.shield", "App/advanced/Advanced/slider.horizontal.3"}));

  // A page without a view of its own: the placeholder with the tab's title and symbol.
  if (unbuilt) {
    EXPECT_EQ(model->pageSource().toString(), "qrc:/qt/qml/Murmelvane/SettingsPlaceholderPage.qml");
    EXPECT_EQ(model->pageProperties().value("title").toString(), QString::fromUtf8(SettingsTabs::title(*unbuilt)));
    EXPECT_EQ(model->pageProperties().value("symbol").toString(),
              QString::fromUtf8(SettingsTabs::systemImage(*unbuilt)));
  }
  QSignalSpy pages(model.get(), &SettingsRootModel::pageChanged);
  model->setSelectedTab("recaps");
  EXPECT_FALSE(model->pageScrolls());
  model->setSelectedTab("recaps");
  EXPECT_EQ(pages.count(), 1) << "the same tab again makes no new page";
}

// The sidebar's arrow keys walk its rows in their order across the groups, stop at either end, and
// start from the shown page when nothing is selected.
TEST_F(SettingsRootModelTest, TheSidebarsArrowsSelectTheNeighbouringRowAndStopAtEitherEnd) {
  struct Case {
    std::optional<SettingsTab> from;
    int step;
    std::string selected;
  };
  const Case cases[] = {
      {SettingsTab::aiModel, 1, "recording"},
      {SettingsTab::recaps, 1, "storage"},  // into the next group
      {SettingsTab::storage, -1, "recaps"},
      {SettingsTab::aiModel, -1, "aiModel"},  // held at the first row
      {SettingsTab::advanced, 1, "advanced"},  // and at the last
      {SettingsTab::recording, -1000, "aiModel"},  // Home
      {SettingsTab::recording, 1000, "advanced"},  // End
      {std::nullopt, 1, "recording"},  // the AI page is shown without a selection
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from ? SettingsTabs::identifier(*c.from) : "none") + " by " + std::to_string(c.step));
    auto model = root(c.from);
    model->selectAdjacentTab(c.step);
    EXPECT_EQ(model->selectedTab().toStdString(), c.selected);
    EXPECT_EQ(model->pageTab().toStdString(), c.selected);
  }
}

TEST_F(SettingsRootModelTest, TheToolsStatusIsReadOnceAtATimeAndAnInstallsOutcomeIsShown) {
  // The status computation of the system, counted, over temporary folders.
  platform::TempDir folders;
  MurmelvaneCLIInstallStatus::Environment environment;
  environment.managedPath = folders.path() / "bin" / "murmelvane";
  environment.userBinFolder = folders.path() / "home-bin";
  std::atomic<int> reads = 0;
  std::atomic<bool> failInstall = false;
  SettingsRootModel::Dependencies d;
  d.cliInstallStatus = [&] {
    ++reads;
    return MurmelvaneCLIInstallStatus::current(environment);
  };
  d.installCLI = [&] {
    if (failInstall) throw MurmelvaneCLIInstallError::failed("Administrator rights were not granted.");
    MurmelvaneCLIInstaller::install(environment);
  };
  auto model = root(SettingsTab::advanced, d);
  EXPECT_EQ(model->cliInstallStatus(), MurmelvaneCLIInstallStatus{}) << "the placeholder names only the path";
  EXPECT_EQ(model->cliInstallStatus().managedPath, "/usr/local/bin/murmelvane");

  model->refreshMurmelvaneCLIStatus();
  model->refreshMurmelvaneCLIStatus();
  EXPECT_TRUE(model->isRefreshingMurmelvaneCLI());
  settle(*model);
  EXPECT_EQ(reads, 1) << "a second press while the first runs does nothing";
  EXPECT_FALSE(model->isRefreshingMurmelvaneCLI());
  EXPECT_EQ(model->cliInstallStatus().message, "CLI is not bundled in this app build.");

  // Without the tool the install fails and the status stays.
  model->installMurmelvaneCLI();
  EXPECT_TRUE(model->isInstallingMurmelvaneCLI());
  settle(*model);
  EXPECT_FALSE(model->isInstallingMurmelvaneCLI());
  EXPECT_EQ(model->murmelvaneCLIMessage(),
            "CLI install failed: This build of Murmelvane does not include the CLI. Install a release build or use "
            "the Debian package.");
  EXPECT_EQ(model->cliInstallStatus().message, "CLI is not bundled in this app build.");

  // With it: the new status and its own sentence.
  environment.bundledCandidates = {MURMELVANE_CLI_PATH};
  model->installMurmelvaneCLI();
  EXPECT_EQ(model->murmelvaneCLIMessage(), std::nullopt) << "an install starts by clearing the last outcome";
  settle(*model);
  EXPECT_EQ(fs::read_symlink(environment.managedPath), fs::path(MURMELVANE_CLI_PATH));
  EXPECT_EQ(model->cliInstallStatus().message, "CLI command is installed and current.");
  EXPECT_EQ(model->murmelvaneCLIMessage(), "CLI command is installed and current.");

  failInstall = true;
  const auto before = model->cliInstallStatus();
  model->installMurmelvaneCLI();
  settle(*model);
  EXPECT_EQ(model->murmelvaneCLIMessage(), "CLI install failed: Administrator rights were not granted.");
  EXPECT_EQ(model->cliInstallStatus(), before);

  // Showing the window reads the status again.
  const int shownBefore = reads;
  model->shown();
  settle(*model);
  EXPECT_EQ(reads, shownBefore + 1);
}

TEST_F(SettingsRootModelTest, ARefreshThatBeganBeforeAnInstallNeverReplacesItsNewerStatus) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> reads = 0;
  SettingsRootModel::Dependencies d;
  d.cliInstallStatus = [&] {
    MurmelvaneCLIInstallStatus status;
    // The first read is slow and sees the state before the install.
    if (++reads == 1) {
      released.wait();
      status.message = "before the install";
    } else {
      status.message = "after the install";
    }
    return status;
  };
  d.installCLI = [] {};
  auto model = root(SettingsTab::advanced, d);
  model->refreshMurmelvaneCLIStatus();
  ASSERT_TRUE(runUntil([&] { return reads == 1; }));
  model->installMurmelvaneCLI();
  ASSERT_TRUE(runUntil([&] { return !model->isInstallingMurmelvaneCLI(); }));
  EXPECT_EQ(model->cliInstallStatus().message, "after the install");
  release.set_value();
  settle(*model);
  EXPECT_FALSE(model->isRefreshingMurmelvaneCLI());
  EXPECT_EQ(model->cliInstallStatus().message, "after the install");
}

TEST_F(SettingsRootModelTest, TheResetWritesTheDefaultsAndNothingElse) {
  int monitoringStarts = 0;
  SettingsRootModel::Dependencies d;
  d.startMeetingMonitoring = [&] { ++monitoringStarts; };
  auto model = root(SettingsTab::advanced, d);
  preferences_.set("ai_provider", "codex");
  preferences_.set("processing_mode", "record-only");
  preferences_.set("whisper_model", "openai_whisper-tiny");
  preferences_.set("whisper_language", "es");
  preferences_.set("live_transcript_auto_start", true);
  preferences_.set("codex_model", "gpt-5");
  preferences_.set("codex_reasoning_effort", "high");
  preferences_.set("claude_model", "opus");
  preferences_.set("audio_system_mix_level", 0.0);
  preferences_.set("audio_mic_mix_level", 1.5);
  preferences_.set("meeting_alert_timeout", 120.0);
  preferences_.set("meeting_detection_enabled", false);
  preferences_.set("missed_meeting_alerts_enabled", false);
  preferences_.set("audio_channel_activity_enabled", false);
  preferences_.set("voice_diarization_enabled", false);
  preferences_.set("notify_when_meeting_ready", false);
  events();

  model->resetAdvancedDefaults();
  settle(*model);
  // The audio recap is Gemini's: a Codex user is put on the hybrid mode (by the engine's choices).
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "hybrid");
  EXPECT_EQ(preferences_.stringValue("whisper_model"), "openai_whisper-large-v3-v20240930");
  EXPECT_EQ(preferences_.stringValue("whisper_language"), "auto");
  EXPECT_EQ(preferences_.boolValue("live_transcript_auto_start"), false);
  EXPECT_EQ(preferences_.stringValue("codex_model"), "");
  EXPECT_EQ(preferences_.stringValue("codex_reasoning_effort"), "");
  EXPECT_EQ(preferences_.doubleValue("audio_system_mix_level"), 0.699999988079071);
  EXPECT_EQ(preferences_.doubleValue("audio_mic_mix_level"), 1.0);
  EXPECT_EQ(preferences_.doubleValue("meeting_alert_timeout"), 30.0) << "the one default, not 15";
  EXPECT_EQ(preferences_.boolValue("meeting_detection_enabled"), true);
  EXPECT_EQ(preferences_.boolValue("missed_meeting_alerts_enabled"), true);
  EXPECT_EQ(preferences_.boolValue("audio_channel_activity_enabled"), true);
  EXPECT_EQ(model->aiSettings()->activeModelId(), "gemini-flash-latest");
  EXPECT_EQ(monitoringStarts, 1);
  // Untouched.
  EXPECT_EQ(preferences_.stringValue("ai_provider"), "codex");
  EXPECT_EQ(preferences_.stringValue("claude_model"), "opus");
  EXPECT_EQ(preferences_.boolValue("voice_diarization_enabled"), false);
  EXPECT_EQ(preferences_.boolValue("notify_when_meeting_ready"), false);

  // With Gemini the audio recap stays.
  preferences_.set("ai_provider", "gemini");
  events();
  model->resetAdvancedDefaults();
  settle(*model);
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "gemini");
}

}  // namespace
}  // namespace murmelvane::app
