// label: integration
// The Setup page over the real engine (its Whisper service downloading from a loopback model hub),
// a calendar manager over a keyring store of the test's own, and a permissions manager whose
// desktop answers the test gives: the count of ready steps, each step's detail line in each state,
// the Whisper setup with its error line (and nothing loaded again when the model is loaded), the
// recap provider's check or key, the older OpenAI key moved into the keyring when the page appears,
// the welcome tour and the usage-data switch that counts for no step.
#include "app/onboarding/SetupModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/calendar/CalendarManager.h"
#include "app/calendar/CalendarTestSupport.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/kit/PanelFakes.h"
#include "app/onboarding/RecommendedModelHub.h"
#include "app/permissions/PermissionsManager.h"
#include "app/root/ApplicationEngine.h"
#include "app/settings/AIModelSettingsModel.h"
#include "app/settings/AISettingsController.h"
#include "app/state/OpenAIKeyModel.h"
#include "app/state/PreferencesModel.h"
#include "app/state/SettingsNavigationState.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/RecommendedWhisperModel.h"
#include "app/transcription/WhisperServiceModel.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using testing::FakeCaptureBackend;

class NoBrowser : public BrowserLauncher {
 public:
  bool openInProfile(const std::string&, const std::string&) override { return false; }
  bool openWithDefaultHandler(const std::string&) override { return false; }
};

class SetupModelTest : public calendartest::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    testing::qtApplication();
    engine_ = std::make_unique<ApplicationEngine>(hub_.engineOptions(backend_));
    // The engine's own reading of the OpenAI key (under the application's service) is over before a
    // test puts an older key in the preferences: only the page's reading may move that one.
    ASSERT_TRUE(testing::runUntil([&] { return !engine_->openAIKey().isBusy(); }));
    context_ = std::make_unique<UiContext>(engine_->uiObjects());
    controller_ = std::make_unique<AISettingsController>(AIModelSettingsModel::controllerEnvironment(*context_));
    openAICredentials_ = std::make_shared<SecureCredentialStore>(currentService, legacyService,
                                                                 platform::Keychain::system(), &engine_->preferences());
    openAIKey_ =
        std::make_unique<OpenAIKeyModel>(OpenAIKeyModel::keyring(openAICredentials_, engine_->preferences()), context_->tasks());
  }
  void TearDown() override {
    model_.reset();
    noGeminiKey_.reset();
    manager_.reset();
    permissions_.reset();
    controller_.reset();
    openAIKey_.reset();
    context_.reset();
    engine_.reset();
    platform::Keychain::system().remove(currentService, "openai-api-key");
    CalendarFixture::TearDown();
  }

  // The page over accounts stored now; the desktop answers `grantAll` for every permission.
  SetupModel& make(bool grantAll) {
    model_.reset();
    manager_ = std::make_unique<CalendarManager>(
        CalendarManager::Dependencies{store.get(), service.get(), &browser_, &clock, home.path() / "support",
                                      std::vector<std::filesystem::path>{}, false, tasks});
    PermissionsManager::Environment environment =
        PermissionsManager::desktop(backend_, QDBusConnection::sessionBus());
    environment.accessibility = [grantAll](std::function<void(bool)> answer) { answer(grantAll); };
    environment.notifications = [grantAll](std::function<void(bool)> answer) { answer(grantAll); };
    environment.preferences = &engine_->preferences();
    environment.timers = &timers_;
    environment.openSettingsPanel = [](const std::string&) { return true; };
    if (!grantAll) {
      backend_->setAvailable(false);
      backend_->setSystemAudioSource(std::nullopt);
    }
    environment.tasks = context_->tasks();
    permissions_ = std::make_unique<PermissionsManager>(environment);

    SetupModel::Dependencies dependencies = SetupModel::dependencies(*context_, *controller_);
    dependencies.permissions = permissions_.get();
    dependencies.calendar = manager_.get();
    dependencies.openAIKey = openAIKey_.get();
    // No Gemini key stored: a key model of the page's own, not the test keyring other tests write to.
    noGeminiKey_ = std::make_unique<GeminiKeyModel>(nullptr, context_->tasks(),
                                                    [] { return std::optional<std::string>(); });
    dependencies.geminiKey = noGeminiKey_.get();
    dependencies.openTab = [this](SettingsTab tab) { openedTabs_.push_back(tab); };
    model_ = std::make_unique<SetupModel>(std::move(dependencies));
    model_->pageShown();
    EXPECT_TRUE(testing::runUntil([&] { return model_->runningTasks() == 0 && !openAIKey_->isBusy(); }));
    // The accounts and the permissions' answers arrive a moment later.
    testing::runUntil([] { return false; }, 200);
    return *model_;
  }

  RecommendedWhisperModel recommended() { return RecommendedWhisperModel::recommended(engine_->whisper()); }
  PreferencesModel& preferences() { return engine_->preferencesModel(); }
  void download() {
    hub_.serve();
    bool done = false;
    engine_->whisper().downloadModel(recommended().id, [&](std::shared_ptr<const Error> error) {
      EXPECT_EQ(error, nullptr);
      done = true;
    });
    ASSERT_TRUE(testing::runUntil([&] { return done; }, 60000));
  }

  std::shared_ptr<FakeCaptureBackend> backend_ = testing::soundServerWithMicrophone();
  testing::RecommendedModelHub hub_;
  NoBrowser browser_;
  fakes::ManualPanelTimers timers_;
  std::unique_ptr<ApplicationEngine> engine_;
  std::unique_ptr<UiContext> context_;
  std::unique_ptr<AISettingsController> controller_;
  std::shared_ptr<SecureCredentialStore> openAICredentials_;
  std::unique_ptr<OpenAIKeyModel> openAIKey_;
  std::unique_ptr<GeminiKeyModel> noGeminiKey_;
  std::unique_ptr<CalendarManager> manager_;
  std::unique_ptr<PermissionsManager> permissions_;
  std::unique_ptr<SetupModel> model_;
  std::vector<SettingsTab> openedTabs_;
};

TEST_F(SetupModelTest, NothingSetUpReadsZeroOfFourWithWhatEachStepNeeds) {
  home.writeFile(".config/murmelvane-app/settings.json", "{}");
  preferences().setAiProvider("codex");
  SetupModel& page = make(false);
  EXPECT_EQ(page.completedStepCount(), 0);
  EXPECT_EQ(page.summaryText(), "0 of 4 complete");
  EXPECT_EQ(page.permissionsStepDetail(), "Needs: Accessibility, Microphone, System Audio, Notifications");
  // Where the client goes and how to make one, as the Calendar page points at settings.json.
  EXPECT_EQ(
      page.calendarStepDetail(),
      QString::fromStdString(
          "Google Calendar credentials are not configured: put your OAuth client's clientId and clientSecret "
          "under googleOAuthClient in ~/.config/murmelvane-app/settings.json, as the README's section "
          "\"Google Calendar and Drive: your own OAuth client\" shows."));
  EXPECT_FALSE(page.showsConnectButton());
  // A new user's Recording is on Transcript + Recap already: only the model is missing.
  EXPECT_EQ(page.whisperStepDetail(), QString::fromStdString("Download " + recommended().name + "."));
  EXPECT_EQ(page.recapStepTitle(), "Codex for recaps");
  EXPECT_EQ(
      page.recapStepDetail(),
      "Codex: not checked. It runs on an account you already have, so no API key is needed. You can also "
      "switch to Claude Code, Antigravity, or to Gemini or OpenAI with an API key in Settings > AI.");
}

TEST_F(SetupModelTest, EveryStepReadyReadsFourOfFour) {
  store->saveAccounts({account("ana@example.org")});
  download();
  preferences().setProcessingMode("hybrid");
  preferences().setWhisperModel(QString::fromStdString(recommended().id));
  preferences().setAiProvider("openai");
  ASSERT_TRUE(openAICredentials_->setString("sk-test-openai-key", SecureCredentialKey::openAI));
  SetupModel& page = make(true);
  ASSERT_TRUE(testing::runUntil([&] { return page.completedStepCount() == 4; }))
      << page.permissionsStepDetail().toStdString() << " / " << page.calendarStepDetail().toStdString() << " / "
      << page.whisperStepDetail().toStdString() << " / " << page.recapStepDetail().toStdString();
  EXPECT_EQ(page.summaryText(), "4 of 4 complete");
  EXPECT_EQ(page.permissionsStepDetail(), "Microphone, system audio, notifications and hotkeys are ready.");
  EXPECT_EQ(page.calendarStepDetail(), "1 Google account connected.");
  EXPECT_EQ(page.connectButtonTitle(), "Add Account");
  EXPECT_EQ(page.whisperStepDetail(),
            QString::fromStdString(recommended().name + " is ready and Recording uses Transcript + Recap."));
  EXPECT_EQ(page.recapStepTitle(), "OpenAI API key");
  EXPECT_EQ(page.recapStepDetail(), "OpenAI key is configured and will write your recaps.");

  // The usage-data switch is no step.
  page.setAnonymousTelemetryEnabled(true);
  EXPECT_EQ(engine_->preferences().boolValue("anonymous_telemetry_enabled"), true);
  EXPECT_EQ(page.completedStepCount(), 4);
}

TEST_F(SetupModelTest, TheCalendarStepByAccountsAndTheirCalendars) {
  struct Case {
    std::vector<platform::GoogleAccount> accounts;
    const char* detail;
    bool ready;
    const char* button;
  };
  auto without = [](platform::GoogleAccount account) {
    account.enabledCalendarIds.clear();
    return account;
  };
  const std::vector<Case> cases = {
      {{}, "Connect Google Calendar to match recordings with meetings.", false, "Connect"},
      {{account("ana@example.org"), without(account("bo@example.org"))}, "2 Google accounts connected.", true,
       "Add Account"},
      {{without(account("ana@example.org"))}, "Connected, but no calendars are enabled.", false, "Add Account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    store->saveAccounts(c.accounts);
    SetupModel& page = make(true);
    EXPECT_TRUE(page.showsConnectButton());
    EXPECT_EQ(page.calendarStepDetail(), c.detail);
    EXPECT_EQ(page.isCalendarStepReady(), c.ready);
    EXPECT_EQ(page.connectButtonTitle(), c.button);
  }
}

TEST_F(SetupModelTest, SettingUpWhisperDownloadsSwitchesToHybridAndLoads) {
  preferences().setProcessingMode("gemini");
  SetupModel& page = make(true);
  const RecommendedWhisperModel model = recommended();

  EXPECT_EQ(page.whisperStepDetail(),
            QString::fromStdString("Download " + model.name + " and switch Recording to Transcript + Recap."));
  // The hub has no model yet: the line says so and nothing is switched.
  page.setUpRecommendedWhisper();
  EXPECT_TRUE(page.isSettingUpWhisper());
  EXPECT_FALSE(page.canSetUpWhisper());
  ASSERT_TRUE(testing::runUntil([&] { return !page.isSettingUpWhisper(); }, 60000));
  EXPECT_TRUE(page.whisperSetupError().startsWith("Could not finish Whisper setup: "))
      << page.whisperSetupError().toStdString();
  EXPECT_EQ(preferences().processingMode(), "gemini");

  download();
  EXPECT_EQ(page.whisperStepDetail(),
            QString::fromStdString(model.name + " is downloaded. Switch to Transcript + Recap."));
  page.setUpRecommendedWhisper();
  EXPECT_EQ(page.whisperSetupError(), "") << "cleared at the press";
  ASSERT_TRUE(testing::runUntil([&] { return !page.isSettingUpWhisper(); }, 60000));
  EXPECT_EQ(page.whisperSetupError(), "") << page.whisperSetupError().toStdString();
  EXPECT_EQ(preferences().processingMode(), "hybrid");
  EXPECT_EQ(preferences().whisperModel(), QString::fromStdString(model.id));
  EXPECT_EQ(engine_->whisper().loadedModelId(), model.id);
  EXPECT_TRUE(page.isWhisperStepReady());

  // "Ready" with the model loaded: nothing downloaded or loaded, the choices written unchanged.
  const std::size_t requests = hub_.server().requests().size();
  page.setUpRecommendedWhisper();
  EXPECT_FALSE(page.isSettingUpWhisper()) << "done at once: no load was started";
  EXPECT_FALSE(engine_->whisper().isModelLoading());
  EXPECT_EQ(hub_.server().requests().size(), requests);
  EXPECT_TRUE(page.isWhisperStepReady());

  // Another model selected while hybrid.
  preferences().setWhisperModel("openai_whisper-tiny");
  EXPECT_FALSE(page.isWhisperStepReady());
  EXPECT_EQ(page.whisperStepDetail(), QString::fromStdString("Use " + model.name + " as the selected local model."));
}

TEST_F(SetupModelTest, TheRecapProvidersCheckOrKey) {
  preferences().setAiProvider("codex");
  SetupModel& page = make(true);
  page.verifyRecapProvider();
  EXPECT_TRUE(page.isVerifyingRecapProvider()) << "the button reads Checking...";
  EXPECT_TRUE(controller_->isVerifyingCodex()) << "the window's own controller checks";
  ASSERT_TRUE(testing::runUntil([&] { return !page.isVerifyingRecapProvider(); }, 60000));
  EXPECT_FALSE(page.isRecapStepReady());
  // No Codex on this computer: the line says so and what to do, not that it runs on an account.
  EXPECT_EQ(
      page.recapStepDetail(),
      "Codex CLI is not installed: no codex program was found on this computer. Install it and sign in to "
      "it. You can also switch to Claude Code, Antigravity, or to Gemini or OpenAI with an API key in "
      "Settings > "
      "AI.");

  // A Codex that is there but not signed in: the line says so and the one command that signs it in,
  // not that it runs on an account.
  home.writeFile(".local/bin/codex",
                 "#!/bin/sh\n[ \"$1\" = --version ] && { echo codex-cli 0.99.0; exit 0; }\necho 'Not logged "
                 "in'; exit 1\n");
  std::filesystem::permissions(home.path() / ".local/bin/codex", std::filesystem::perms::owner_all);
  page.verifyRecapProvider();
  ASSERT_TRUE(testing::runUntil([&] { return !page.isVerifyingRecapProvider(); }, 60000));
  EXPECT_EQ(
      page.recapStepDetail(),
      "Codex is installed, but its sign-in is not ready. To sign in, run codex login in a terminal, then "
      "press Verify. You can also switch to Claude Code, Antigravity, or to Gemini or OpenAI with an API key "
      "in Settings > AI.");

  // Gemini without a valid key: the button opens the AI page and never checks.
  preferences().setAiProvider("gemini");
  EXPECT_EQ(page.recapStepTitle(), "Gemini API key");
  EXPECT_TRUE(page.recapStepDetail().startsWith("Gemini needs a valid API key."));
  page.verifyRecapProvider();
  EXPECT_FALSE(page.isVerifyingRecapProvider());
  EXPECT_EQ(openedTabs_, std::vector<SettingsTab>{SettingsTab::aiModel});

  // A provider the preferences do not name reads as Gemini.
  preferences().setAiProvider("mistral");
  EXPECT_EQ(page.selectedProvider(), AIProvider::gemini);
}

TEST_F(SetupModelTest, AnOlderOpenAIKeyIsMovedIntoTheKeyringWhenThePageAppears) {
  preferences().setAiProvider("openai");
  engine_->preferences().set("openai_api_key", "  sk-older-openai-key \n");
  SetupModel& page = make(true);
  EXPECT_TRUE(page.hasOpenAIKey());
  EXPECT_TRUE(page.isRecapStepReady());
  EXPECT_FALSE(engine_->preferences().contains("openai_api_key")) << "no copy left in the preferences";
  EXPECT_EQ(platform::Keychain::system().read(currentService, "openai-api-key").secret, "sk-older-openai-key");
}

// A change of a source announces only the properties whose values it changed, the step count and
// its summary line once through their one signal; a change or a refresh that moves no value
// announces nothing.
TEST_F(SetupModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  preferences().setAiProvider("codex");
  SetupModel& page = make(true);
  ASSERT_TRUE(testing::runUntil([&] { return page.isPermissionsStepReady(); }));
  ASSERT_EQ(page.completedStepCount(), 1);
  testing::NotifySpy spy(page, SetupModel::staticMetaObject);

  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the permissions asked again", [&] {
         page.refreshPermissions();
         testing::runUntil([] { return false; }, 200);
       }, {}},
      {"the same provider again", [&] { preferences().setAiProvider("codex"); }, {}},
      {"the usage-data switch", [&] { page.setAnonymousTelemetryEnabled(true); }, {"anonymousTelemetryEnabledChanged"}},
      {"hybrid while the model is not downloaded", [&] { preferences().setProcessingMode("hybrid"); }, {}},
      {"another local model while none is downloaded", [&] { preferences().setWhisperModel("openai_whisper-tiny"); },
       {}},
      {"OpenAI without a key", [&] { preferences().setAiProvider("openai"); },
       {"recapStepTitleChanged", "recapStepDetailChanged"}},
      {"an OpenAI key stored", [&] {
         ASSERT_TRUE(openAICredentials_->setString("sk-test-openai-key", SecureCredentialKey::openAI));
         openAIKey_->reload();
         ASSERT_TRUE(testing::runUntil([&] { return !openAIKey_->isBusy(); }));
       }, {"isRecapStepReadyChanged", "recapStepDetailChanged", "completedStepCountChanged"}},
      {"the key read again", [&] {
         openAIKey_->reload();
         ASSERT_TRUE(testing::runUntil([&] { return !openAIKey_->isBusy(); }));
       }, {}},
      {"Claude Code, not checked", [&] { preferences().setAiProvider("claude"); },
       {"isRecapStepReadyChanged", "recapStepTitleChanged", "recapStepDetailChanged", "completedStepCountChanged"}},
  };
  // Each change runs what it posts: the preferences announce their writes a moment later.
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // The count and the summary line moved together: their signal went once.
  EXPECT_EQ(spy.count("completedStepCountChanged"), 1);
  EXPECT_EQ(page.summaryText(), "1 of 4 complete");
}

TEST_F(SetupModelTest, TheWelcomeTourAsksTheShellForTheWelcomeWindow) {
  SetupModel& page = make(true);
  QSignalSpy requests(context_->settingsNavigation(), &SettingsNavigationState::onboardingRequested);
  page.openWelcomeTour();
  EXPECT_EQ(requests.count(), 1);
  page.openTab("permissions");
  page.openTab("nonsense");
  EXPECT_EQ(openedTabs_, std::vector<SettingsTab>{SettingsTab::permissions});
}

}  // namespace
}  // namespace murmelvane::app
