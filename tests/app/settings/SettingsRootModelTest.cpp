// label: ui
// The settings window's root over the real preferences, settings.json and (for the OpenAI key) the
// test session's keyring, with the refresh's timer moved by hand: a page request waits for a root
// and is taken when it is shown; the shared request's signal selects a page by any of its names
// and a text that is no page changes nothing; the audio recap next to another provider becomes
// hybrid when shown and again at every later change, with one check of the agent; a change of the
// data folder made outside shows within one 2 s step; blank text as the OpenAI key deletes the
// keyring item; and the page switch gives every tab a page, the AI and Menu Bar pages their own.
#include "app/settings/SettingsRootModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/panels/PanelFakes.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/settings/PreferencesModel.h"
#include "app/settings/SettingsNavigationState.h"
#include "app/support/QtTestLoop.h"
#include "core/session/SettingsFile.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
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
  }

  void writeDataDirectory(const fs::path& folder) {
    home_.writeFile(".config/murmelvane-app/settings.json", Json{{"dataDirectory", folder.string()}}.dump());
  }

  std::unique_ptr<SettingsRootModel> root(std::optional<SettingsTab> initial = SettingsTab::aiModel,
                                          SettingsRootModel::Dependencies dependencies = {}) {
    dependencies.preferences = &preferencesModel_;
    dependencies.navigation = &navigation_;
    dependencies.controller = environment_;
    dependencies.dataDirectory = [] { return SettingsFile::dataDirectory(); };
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
  // The announcements posted so far, the work they started, and what that work posted.
  static void settle(SettingsRootModel& model) {
    events();
    ASSERT_TRUE(runUntil([&] { return model.runningTasks() == 0 && model.aiSettings()->runningTasks() == 0; }));
    events();
  }

  testing::TemporaryHome home_;
  // No agent on PATH: a check finds it missing at once.
  testing::ScriptsOnPath path_{true};
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  PreferencesModel preferencesModel_{preferences_};
  SettingsNavigationState navigation_;
  AISettingsController::Environment environment_ = testing::aiSettingsEnvironment(home_.path(), preferences_);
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

TEST_F(SettingsRootModelTest, TheAudioRecapNextToAnotherProviderBecomesHybridWithOneCheckOfTheAgent) {
  preferences_.set("processing_mode", "gemini");
  preferences_.set("ai_provider", "codex");
  events();
  auto model = root();
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "gemini") << "nothing before the window is shown";
  AISettingsController& controller = *model->aiSettings();
  QSignalSpy checking(&controller, &AISettingsController::isVerifyingCodexChanged);
  model->shown();
  settle(*model);
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "hybrid");
  ASSERT_TRUE(controller.codexVerification());
  EXPECT_FALSE(controller.codexVerification()->isReady);
  EXPECT_EQ(checking.count(), 2) << "one check: started, then done";
  EXPECT_TRUE(controller.showCodexSetupPrompt());
  EXPECT_TRUE(model->codexSheet()->shown());

  // A later change of the mode (another page, the reset, another process) is put right again at
  // once, and the agent that has a result is not checked again.
  preferencesModel_.setProcessingMode("gemini");
  settle(*model);
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "hybrid");
  // So is a change of the provider; Whisper's transcript mode stays as it is.
  preferences_.set("processing_mode", "whisper");
  preferences_.set("ai_provider", "claude");
  settle(*model);
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "whisper");
  ASSERT_TRUE(controller.claudeVerification()) << "the new provider's agent is checked";
  preferences_.set("ai_provider", "gemini");
  preferences_.set("processing_mode", "gemini");
  settle(*model);
  EXPECT_EQ(preferences_.stringValue("processing_mode"), "gemini") << "Gemini takes the audio itself";
  EXPECT_EQ(checking.count(), 2);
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

TEST_F(SettingsRootModelTest, BlankTextAsTheOpenAIKeyDeletesTheKeyringItem) {
  if (!testing::TestOpenAIKeyring::available())
    GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
  testing::TestOpenAIKeyring keyring("settings-root", preferences_);
  SettingsRootModel::Dependencies dependencies;
  keyring.wire(dependencies);
  ASSERT_TRUE(keyring.store("sk-stored"));
  auto model = root(SettingsTab::aiModel, dependencies);
  model->shown();
  settle(*model);
  EXPECT_EQ(model->openaiAPIKey(), "sk-stored");

  preferences_.set(AIModelSettingsModel::legacyOpenAIKeyPreference, "sk-old");
  model->setOpenaiAPIKey("   ");
  settle(*model);
  EXPECT_EQ(keyring.stored(), std::nullopt);
  EXPECT_FALSE(preferences_.contains(AIModelSettingsModel::legacyOpenAIKeyPreference));

  model->setOpenaiAPIKey(" sk-new ");
  settle(*model);
  EXPECT_EQ(keyring.stored(), "sk-new") << "stored trimmed";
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
                      "App/menuBar/Menu Bar/menubar.rectangle", "App/setup/Setup/checklist.checked",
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

}  // namespace
}  // namespace murmelvane::app
