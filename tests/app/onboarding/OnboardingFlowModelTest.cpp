// label: integration
// The welcome flow over the real engine (its Whisper service downloading from a loopback model hub,
// its permissions manager over a fake sound server): Next, Back, Skip and Done with Return, the
// provider taken from the preferences or the agent search, which provider gets its first check, what
// the pages say of the agents as found or missing and of a tray that is there or not,
// the recommended model's download with its error line, the permission rows' actions, and the
// anonymous-usage switch.
#include "app/onboarding/OnboardingFlowModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QQuickStyle>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/ai/AISummaryService.h"
#include "app/ai/GeminiKeyVerification.h"
#include "app/coordinator/GeminiKeyModel.h"
#include "app/kit/PanelFakes.h"
#include "app/onboarding/RecommendedModelHub.h"
#include "app/permissions/PermissionsManager.h"
#include "app/root/ApplicationEngine.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/state/UiContext.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/RecommendedWhisperModel.h"
#include "app/transcription/WhisperServiceModel.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

using testing::FakeCaptureBackend;

// The Gemini key's check with the key kept in `stored`, where the test reads and sets it.
std::shared_ptr<GeminiKeyVerification> keyVerification(const AISummaryService& service,
                                                       std::optional<std::string>& stored) {
  return std::make_shared<GeminiKeyVerification>(
      service, GeminiKeyVerification::Storage{[&stored] { return stored; },
                                              [&stored](const std::optional<std::string>& key) {
                                                stored = key;
                                                return true;
                                              }});
}

class OnboardingFlowModelTest : public ::testing::Test {
 protected:
  // As the first launch leaves a new installation: Transcript + Recap, no provider stored yet.
  void SetUp() override {
    engine_.preferencesModel().setProcessingMode("hybrid");
    ASSERT_TRUE(testing::runUntil(
        [&] { return engine_.recorderChoices().processingMode() == ProcessingMode::hybrid; }));
  }

  // The engine's flow with its closures recorded.
  std::unique_ptr<OnboardingFlowModel> makeFlow(OnboardingFlowModel::Dependencies dependencies) {
    dependencies.openSettings = [this](SettingsTab tab) { openedTabs_.push_back(tab); };
    dependencies.finish = [this] { ++finished_; };
    return std::make_unique<OnboardingFlowModel>(std::move(dependencies));
  }
  std::unique_ptr<OnboardingFlowModel> makeFlow() { return makeFlow(OnboardingFlowModel::dependencies(context_)); }

  // The Qt application comes before the engine.
  bool applicationReady_ = (testing::qtApplication(), true);
  testing::TemporaryHome home_;
  std::shared_ptr<FakeCaptureBackend> backend_ = testing::soundServerWithMicrophone();
  testing::RecommendedModelHub hub_;
  ApplicationEngine engine_{hub_.engineOptions(backend_)};
  UiContext context_{engine_.uiObjects()};
  std::vector<SettingsTab> openedTabs_;
  int finished_ = 0;
};

TEST_F(OnboardingFlowModelTest, NextBackSkipAndDoneWalkTheSixSteps) {
  auto flow = makeFlow();
  EXPECT_EQ(flow->step(), OnboardingStep::welcome);
  EXPECT_FALSE(flow->canGoBack()) << "no Back on the first page";
  flow->goBack();
  EXPECT_EQ(flow->step(), OnboardingStep::welcome) << "the left arrow does nothing there";

  const char* names[] = {"welcome", "permissions", "transcription", "recaps", "improve", "ready"};
  for (int index = 1; index < 6; ++index) {
    // Return does Next on every page before the last.
    flow->defaultAction();
    EXPECT_EQ(flow->stepName(), names[index]);
    EXPECT_TRUE(flow->isMovingForward());
  }
  EXPECT_TRUE(flow->isLastStep()) << "Done instead of Skip and Next";
  flow->goNext();
  EXPECT_EQ(flow->step(), OnboardingStep::ready) << "nothing after the last page";
  EXPECT_EQ(finished_, 0) << "nothing gated, nothing finished on the way";

  flow->goBack();
  EXPECT_EQ(flow->step(), OnboardingStep::improve);
  EXPECT_FALSE(flow->isMovingForward()) << "back: the page leaves by the trailing edge";
  flow->goNext();
  EXPECT_TRUE(flow->isMovingForward());
  // Return on the last page is Done.
  flow->defaultAction();
  EXPECT_EQ(finished_, 1);

  // Skip closes at any earlier page and records nothing.
  flow->goBack();
  flow->goBack();
  flow->finish();
  EXPECT_EQ(finished_, 2);
  EXPECT_EQ(flow->step(), OnboardingStep::recaps) << "the step stays for a reopened window";
  EXPECT_FALSE(OnboardingSteps::fromRawValue(-1));
  EXPECT_FALSE(OnboardingSteps::fromRawValue(6));
}

TEST_F(OnboardingFlowModelTest, WithoutAStoredProviderTheFirstAgentFoundIsPresentedAndChecked) {
  // Only the Claude Code agent is installed; it fails every check.
  home_.writeFile(".local/bin/claude", "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(home_.path() / ".local/bin/claude", std::filesystem::perms::owner_all);
  auto flow = makeFlow();
  ASSERT_TRUE(testing::runUntil([&] { return !flow->selectedProvider().isEmpty(); }));
  EXPECT_EQ(flow->selectedProvider(), "claude");
  EXPECT_EQ(flow->providerDisplayName(), "Claude Code");
  EXPECT_EQ(
      flow->providerIntroText(),
      "Claude Code is installed on this computer and runs on the subscription you already have, so recaps "
      "cost nothing extra.");
  EXPECT_EQ(flow->subscriptionText(), OnboardingFlowModel::subscriptionWithAgent);
  EXPECT_EQ(flow->checkButtonTitle(), "Check Claude Code");
  EXPECT_EQ(flow->selectedProviderMessage(), "") << "no message before a check";

  flow->handleAppear();
  EXPECT_TRUE(flow->aiSettings()->isVerifyingClaude());
  EXPECT_FALSE(flow->aiSettings()->isVerifyingCodex());
  EXPECT_EQ(flow->checkButtonTitle(), "Checking...");
  ASSERT_TRUE(testing::runUntil([&] { return !flow->aiSettings()->isVerifyingClaude(); }, 60000));
  EXPECT_FALSE(flow->isSelectedProviderReady());
  EXPECT_FALSE(flow->selectedProviderMessage().isEmpty()) << "the failed check says why";
  EXPECT_EQ(flow->checkButtonTitle(), "Check Claude Code");
}

TEST_F(OnboardingFlowModelTest, WithNoAgentInstalledCodexIsPresentedAsMissing) {
  auto flow = makeFlow();
  // Before the search answered nothing is said of an agent, and the welcome page's line holds either way.
  EXPECT_EQ(flow->providerIntroText(), "");
  EXPECT_EQ(flow->subscriptionText(), OnboardingFlowModel::subscriptionWithoutAgent);
  ASSERT_TRUE(testing::runUntil([&] { return !flow->selectedProvider().isEmpty(); }));
  EXPECT_EQ(flow->selectedProvider(), "codex");
  // No sentence says Codex is here or runs on a subscription: the page says it is missing and what to do.
  EXPECT_EQ(
      flow->providerIntroText(),
      "Codex is not installed on this computer, so it cannot write recaps yet. Install Codex, Claude Code or "
      "Antigravity and sign in to it, or use \"Choose a different one\" for Gemini or OpenAI with an API "
      "key.");
  EXPECT_EQ(flow->subscriptionText(), OnboardingFlowModel::subscriptionWithoutAgent);
  // The first check runs, and its own words follow the buttons; this controller hangs no sheet.
  flow->handleAppear();
  ASSERT_TRUE(testing::runUntil([&] { return !flow->aiSettings()->isVerifyingCodex(); }, 60000));
  EXPECT_EQ(flow->selectedProviderMessage(),
            "Codex CLI is not installed: no codex program was found on this computer.");
  EXPECT_FALSE(flow->aiSettings()->showCodexSetupPrompt()) << "the check as the page appears raises no sheet";
  // Pressed, the check of a missing agent may offer its setup prompt.
  flow->checkSelectedProvider();
  ASSERT_TRUE(testing::runUntil([&] { return !flow->aiSettings()->isVerifyingCodex(); }, 60000));
  EXPECT_TRUE(flow->aiSettings()->showCodexSetupPrompt());
  // Stored later, the preference does not change the flow's provider.
  engine_.preferencesModel().setAiProvider("gemini");
  EXPECT_EQ(flow->selectedProvider(), "codex");
}

// A stored agent is presented as stored, and as missing when it is, even when another one is here.
TEST_F(OnboardingFlowModelTest, AStoredAgentThatIsMissingIsSaidToBe) {
  home_.writeFile(".local/bin/codex", "#!/bin/sh\nexit 1\n");
  std::filesystem::permissions(home_.path() / ".local/bin/codex", std::filesystem::perms::owner_all);
  engine_.preferencesModel().setAiProvider("claude");
  auto flow = makeFlow();
  EXPECT_EQ(flow->selectedProvider(), "claude") << "the stored provider, at once";
  ASSERT_TRUE(testing::runUntil([&] { return !flow->providerIntroText().isEmpty(); }));
  EXPECT_TRUE(flow->providerIntroText().startsWith("Claude Code is not installed on this computer"))
      << flow->providerIntroText().toStdString();
  EXPECT_EQ(flow->subscriptionText(), OnboardingFlowModel::subscriptionWithAgent);
}

// Each page says what the mode in force does with the audio and the transcript: Audio Recap with a
// checked key sends the audio to Gemini, and no page then says it stays here; without a key it is
// kept as audio only; the local modes and Record Only keep it here. A change of mode reaches the pages.
TEST_F(OnboardingFlowModelTest, ThePagesSayWhatTheModeInForceDoesWithTheAudio) {
  // A Gemini key checked against a loopback Gemini.
  testing::FakeHttpServer gemini;
  gemini.on("GET", "/v1beta/models", testing::FakeResponse::json(200, "{}"));
  gemini.onRegex("POST", "/v1beta/models/.*:generateContent",
                 testing::FakeResponse::json(
                     200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}]})"));
  AISummaryService service(gemini.baseURL() + "/v1beta/models");
  std::optional<std::string> storedKey;
  auto verification = keyVerification(service, storedKey);
  GeminiKeyModel key(verification, context_.tasks(), [&storedKey] { return storedKey; });

  auto dependencies = OnboardingFlowModel::dependencies(context_);
  dependencies.geminiKey = &key;
  auto flow = makeFlow(std::move(dependencies));
  QSignalSpy modeChanged(flow.get(), &OnboardingFlowModel::modeChanged);
  const auto pages = [&] {
    return std::vector<QString>{flow->welcomeText(),       flow->audioTitle(),
                                flow->audioText(),         flow->subscriptionTitle(),
                                flow->subscriptionText(),  flow->transcriptionText(),
                                flow->transcriptionNote(), flow->recapsPrivacyNote()};
  };
  const auto anyPageSays = [&](const QString& words) {
    for (const QString& text : pages())
      if (text.contains(words)) return true;
    return false;
  };

  struct Case {
    const char* what;
    const char* provider;
    const char* mode;
    bool validKey;
    ProcessingMode inForce;
    const char* audioTitle;
    const char* welcomeSays;
    const char* transcriptionSays;
    const char* noteStarts;
  };
  const Case cases[] = {
      {"Audio Recap with a key", "gemini", "gemini", true, ProcessingMode::gemini, "The audio goes to Gemini",
       "sends the recording's audio to Gemini, which writes the recap from it; no transcript is made",
       "Audio Recap, the mode in force, does not use it: recordings go to Gemini as audio.",
       "Audio Recap, the mode in force, sends each recording's audio to Gemini"},
      {"Transcript + Recap", "codex", "hybrid", true, ProcessingMode::hybrid,
       "The audio stays on your computer",
       "turns that into a transcript on this computer, and hands the transcript to an AI assistant",
       "it is what keeps your audio private", "Recaps send the transcript as text."},
      {"Local Transcript", "codex", "whisper", true, ProcessingMode::whisper,
       "The audio stays on your computer", "no AI assistant gets the transcript",
       "it is what keeps your audio private", "Recaps send the transcript as text."},
      {"Record Only", "codex", "record-only", true, ProcessingMode::recordOnly,
       "The audio stays on your computer", "it keeps only the audio on this computer",
       "Record Only, the mode in force, does not use it", "Recaps send the transcript as text."},
      {"Audio Recap without a key", "gemini", "gemini", false, ProcessingMode::gemini,
       "The audio goes to Gemini once a key is stored", "until then recordings are kept as audio only",
       "Audio Recap, the mode in force, does not use it", "Audio Recap, the mode in force, sends"},
  };
  for (const Case& c : cases) {
    if (c.validKey != key.isAPIKeyValid()) {
      if (c.validKey) {
        bool accepted = false;
        bool answered = false;
        key.verifyGeminiAPIKey("AIza-test-key", [&](bool ok) {
          accepted = ok;
          answered = true;
        });
        ASSERT_TRUE(testing::runUntil([&] { return answered; }, 20000)) << c.what;
        ASSERT_TRUE(accepted) << c.what;
      } else {
        key.removeGeminiAPIKey();
        ASSERT_TRUE(testing::runUntil([&] { return !key.isAPIKeyValid(); }, 20000)) << c.what;
      }
    }
    engine_.preferencesModel().setAiProvider(QString::fromLatin1(c.provider));
    engine_.preferencesModel().setProcessingMode(QString::fromLatin1(c.mode));
    ASSERT_TRUE(testing::runUntil([&] { return flow->mode() == c.inForce; })) << c.what;
    EXPECT_EQ(flow->audioTitle().toStdString(), c.audioTitle) << c.what;
    EXPECT_TRUE(flow->welcomeText().contains(QString::fromUtf8(c.welcomeSays)))
        << c.what << ": " << flow->welcomeText().toStdString();
    EXPECT_TRUE(flow->transcriptionText().contains(QString::fromUtf8(c.transcriptionSays)))
        << c.what << ": " << flow->transcriptionText().toStdString();
    EXPECT_TRUE(flow->recapsPrivacyNote().startsWith(QString::fromUtf8(c.noteStarts)))
        << c.what << ": " << flow->recapsPrivacyNote().toStdString();
    if (c.inForce == ProcessingMode::gemini) {
      // Nothing on any page says the audio stays here, or that it waits for a model it does not use.
      EXPECT_FALSE(anyPageSays("stays on your computer")) << c.what;
      EXPECT_FALSE(anyPageSays("keeps your audio private")) << c.what;
      EXPECT_FALSE(anyPageSays("Nothing is uploaded")) << c.what;
      EXPECT_FALSE(anyPageSays("can be transcribed afterwards")) << c.what;
      EXPECT_EQ(flow->subscriptionTitle(), "Recaps from Gemini") << c.what;
    } else {
      EXPECT_FALSE(anyPageSays("goes to Gemini")) << c.what;
      // Local Transcript and Record Only make no recap: no page says whose recaps they are.
      const bool recaps = c.inForce == ProcessingMode::hybrid;
      EXPECT_EQ(flow->subscriptionTitle(), recaps ? "No extra subscription" : "No recaps in this mode") << c.what;
      EXPECT_EQ(flow->recapsTitle(), recaps ? "Who writes your recaps" : "Who would write your recaps") << c.what;
      EXPECT_EQ(flow->subscriptionText().contains("makes no recap"), !recaps) << c.what;
      if (!recaps) {
        EXPECT_FALSE(anyPageSays("Recaps go through")) << c.what;
      }
    }
  }
  // Every change of mode, and the key's, was told to the pages.
  EXPECT_GE(modeChanged.count(), 5);
  EXPECT_EQ(
      flow->audioText().toStdString(),
      "Audio Recap uploads each recording's audio to Gemini with your API key; without one, recordings are "
      "kept as audio only. To keep the audio on this computer, switch Settings > Recording to Transcript + "
      "Recap or Local Transcript, which transcribe locally with Whisper.");
}

// The Audio Recap pages by what the real check against a loopback Gemini made of the stored key:
// passed, refused (API_KEY_INVALID), unchecked (Gemini answered no verdict), or none stored. A
// stored key is never called missing, and the agents are never offered as making audio recaps.
TEST_F(OnboardingFlowModelTest, TheAudioRecapPagesSayWhatBecameOfTheStoredGeminiKey) {
  const std::string ok = R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}]})";
  const std::string refusal =
      R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",)"
      R"("status":"INVALID_ARGUMENT","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
      R"("reason":"API_KEY_INVALID"}]}})";
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::optional<std::string> stored;
    GeminiKeyStanding standing;
    const char* welcomeSays;
    const char* audioTitle;
    const char* messageStarts;  // "" for a ready provider
    const char* noteSays;
  };
  const Case cases[] = {
      {"passed", 200, ok, "AIza-good", GeminiKeyStanding::passed,
       "writes the recap from it; no transcript is made", "The audio goes to Gemini", "",
       "writes the recap from it. Other audio"},
      {"refused", 400, refusal, "AIza-refused", GeminiKeyStanding::refused,
       "but Gemini refused the stored API key, so recordings are kept as audio only until a working key",
       "The audio goes to Gemini once a working key is stored",
       "Gemini refused the stored API key. Paste a working key in Settings > AI.", "until then nothing is sent"},
      {"unchecked", 503, R"({"error":{"code":503,"message":"overloaded","status":"UNAVAILABLE"}})", "AIza-unsure",
       GeminiKeyStanding::unchecked, "but the stored Gemini API key has not passed its check yet",
       "The audio goes to Gemini once the key passes its check",
       "The stored Gemini API key has not passed its check yet.", "until then nothing is sent"},
      {"none", 200, ok, std::nullopt, GeminiKeyStanding::missing, "once a Gemini API key is stored",
       "The audio goes to Gemini once a key is stored", "Paste a key in Settings > AI.",
       "until then nothing is sent"},
  };
  engine_.preferencesModel().setAiProvider("gemini");
  engine_.preferencesModel().setProcessingMode("gemini");
  ASSERT_TRUE(testing::runUntil([&] { return engine_.recorderChoices().processingMode() == ProcessingMode::gemini; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeHttpServer gemini;
    gemini.on("GET", "/v1beta/models", testing::FakeResponse::json(c.status, c.status == 200 ? "{}" : c.body));
    gemini.onRegex("POST", "/v1beta/models/.*:generateContent", testing::FakeResponse::json(c.status, c.body));
    AISummaryService service(gemini.baseURL() + "/v1beta/models");
    std::optional<std::string> storedKey = c.stored;
    auto verification = keyVerification(service, storedKey);
    GeminiKeyModel key(verification, context_.tasks(), [&storedKey] { return storedKey; });
    ASSERT_TRUE(testing::runUntil([&] { return !key.isGeminiAPIKeyChecking(); }, 120000));
    ASSERT_EQ(key.standing(), c.standing) << key.geminiAPIKeyStatusMessage().value_or("");
    auto dependencies = OnboardingFlowModel::dependencies(context_);
    dependencies.geminiKey = &key;
    auto flow = makeFlow(std::move(dependencies));

    EXPECT_TRUE(flow->welcomeText().contains(QString::fromUtf8(c.welcomeSays))) << flow->welcomeText().toStdString();
    EXPECT_EQ(flow->audioTitle().toStdString(), c.audioTitle);
    EXPECT_EQ(flow->isSelectedProviderReady(), c.standing == GeminiKeyStanding::passed);
    if (*c.messageStarts == '\0') {
      EXPECT_TRUE(flow->selectedProviderMessage().isEmpty()) << flow->selectedProviderMessage().toStdString();
    } else {
      EXPECT_TRUE(flow->selectedProviderMessage().startsWith(QString::fromUtf8(c.messageStarts)))
          << flow->selectedProviderMessage().toStdString();
    }
    EXPECT_TRUE(flow->recapsPrivacyNote().contains(QString::fromUtf8(c.noteSays)))
        << flow->recapsPrivacyNote().toStdString();
    if (c.stored) {
      EXPECT_FALSE(flow->welcomeText().contains("once a Gemini API key is stored"));
      EXPECT_FALSE(flow->audioText().contains("without one"));
    }
    // The agents write recaps from a transcript: in Audio Recap none is offered as doing this.
    EXPECT_EQ(flow->providerIntroText().indexOf("can do this without one"), -1) << flow->providerIntroText().toStdString();
    EXPECT_TRUE(flow->providerIntroText().contains("from a transcript")) << flow->providerIntroText().toStdString();
    EXPECT_FALSE(flow->selectedProviderMessage().contains("or switch to Codex"));
  }
}

// An agent that is installed but not signed in is said to be so, with the one command that signs it
// in, and no word of a subscription it does not run on yet; its check as the page appears hangs no
// sheet.
TEST_F(OnboardingFlowModelTest, AnAgentInstalledButNotSignedInIsToldHowToSignIn) {
  home_.writeFile(".local/bin/codex",
                  "#!/bin/sh\n[ \"$1\" = --version ] && { echo codex-cli 0.99.0; exit 0; }\necho 'Not logged "
                  "in'; exit 1\n");
  std::filesystem::permissions(home_.path() / ".local/bin/codex", std::filesystem::perms::owner_all);
  auto flow = makeFlow();
  ASSERT_TRUE(testing::runUntil([&] { return !flow->providerIntroText().isEmpty(); }));
  EXPECT_EQ(flow->selectedProvider(), "codex");
  flow->handleAppear();
  ASSERT_TRUE(testing::runUntil(
      [&] { return flow->aiSettings()->codexVerification() && !flow->aiSettings()->isVerifyingCodex(); },
      60000));
  EXPECT_EQ(flow->selectedProviderMessage(), "Codex CLI is installed, but login is not ready.");
  EXPECT_EQ(
      flow->providerIntroText(),
      "Codex is installed on this computer, but its sign-in is not ready, so it cannot write recaps yet. To "
      "sign in, run codex login in a terminal, then press Check Codex.");
  EXPECT_EQ(flow->providerIntroText().indexOf("subscription you already have"), -1);
  // Page 1 does not call it one recaps go through yet.
  EXPECT_EQ(flow->subscriptionText(),
            "Codex is installed but not signed in yet; once it is, recaps go through it, so there is no API key "
            "to buy.");
  EXPECT_FALSE(flow->aiSettings()->showCodexSetupPrompt()) << "the page's own check raises no sheet";
}

// The last page tells how the application is reached: from the tray, or, without one, through the
// main window, whose closing quits.
TEST_F(OnboardingFlowModelTest, TheLastPageSaysWhereTheApplicationLives) {
  auto withTray = makeFlow();
  EXPECT_EQ(withTray->readyText(), OnboardingFlowModel::readyWithTray);
  auto dependencies = OnboardingFlowModel::dependencies(context_);
  dependencies.hasTray = [] { return false; };
  auto withoutTray = makeFlow(std::move(dependencies));
  // The main window is open beside the flow already: no word of Done opening it.
  EXPECT_EQ(
      withoutTray->readyText(),
      "Start with Record in the main window or with the shortcut. There is no tray icon here, so that window "
      "is the application: closing it quits Murmelvane.");
  EXPECT_EQ(withoutTray->readyText().indexOf("tray icon or"), -1);
  EXPECT_EQ(withoutTray->readyText().indexOf("background"), -1);
}

TEST_F(OnboardingFlowModelTest, AKeyBasedProviderStartsNoCheckAndItsButtonOpensTheAIPage) {
  for (const char* provider : {"gemini", "openai"}) {
    SCOPED_TRACE(provider);
    engine_.preferencesModel().setAiProvider(provider);
    // No key stored: the flow's own key model, not the test keyring other tests write to.
    GeminiKeyModel noKey(nullptr, context_.tasks(), [] { return std::optional<std::string>(); });
    auto dependencies = OnboardingFlowModel::dependencies(context_);
    dependencies.geminiKey = &noKey;
    auto flow = makeFlow(std::move(dependencies));
    EXPECT_EQ(flow->selectedProvider(), provider) << "the stored provider, at once";
    flow->handleAppear();
    AISettingsController& controller = *flow->aiSettings();
    EXPECT_FALSE(controller.isVerifyingCodex() || controller.isVerifyingClaude() ||
                 controller.isVerifyingAntigravity());
    EXPECT_FALSE(flow->isSelectedProviderReady());
    EXPECT_FALSE(flow->isCheckingSelectedProvider());
    const QString name = QString::fromLatin1(std::string(provider) == "gemini" ? "Gemini" : "OpenAI");
    EXPECT_EQ(flow->checkButtonTitle(), "Check " + name);
    EXPECT_TRUE(flow->providerIntroText().startsWith(name + " needs an API key"));
    EXPECT_EQ(flow->selectedProviderMessage(), OnboardingFlowModel::keyProviderMessage);
    openedTabs_.clear();
    flow->checkSelectedProvider();
    EXPECT_EQ(openedTabs_, std::vector<SettingsTab>{SettingsTab::aiModel});
    EXPECT_FALSE(controller.isVerifyingCodex() || controller.isVerifyingClaude() ||
                 controller.isVerifyingAntigravity());
  }
  auto flow = makeFlow();
  openedTabs_.clear();
  flow->chooseDifferentProvider();
  flow->openSetup();
  EXPECT_EQ(openedTabs_, (std::vector<SettingsTab>{SettingsTab::aiModel, SettingsTab::setup}));
}

TEST_F(OnboardingFlowModelTest, AFailedDownloadShowsItsLineUntilTheNextPress) {
  auto flow = makeFlow();
  const RecommendedWhisperModel model = RecommendedWhisperModel::recommended(engine_.whisper());
  EXPECT_EQ(flow->recommendedModelName(), QString::fromStdString(model.name));
  EXPECT_FALSE(flow->isRecommendedModelDownloaded());
  EXPECT_EQ(flow->transcriptionTitle(), "Download the transcription model");
  EXPECT_TRUE(flow->transcriptionText().contains("one-time download of " + flow->recommendedModelSizeText()));

  // The hub has no such file yet.
  flow->goNext();
  flow->goNext();
  ASSERT_EQ(flow->step(), OnboardingStep::transcription);
  flow->downloadRecommendedModel();
  ASSERT_TRUE(testing::runUntil([&] { return !flow->whisperError().isEmpty(); }, 60000));
  EXPECT_TRUE(flow->whisperError().startsWith("Could not download the model: ")) << flow->whisperError().toStdString();
  // Where the person pressed: the host, the file's address and the folder to put it into by hand.
  const std::string folder = engine_.whisper().expectedModelFolder(model.id).string();
  EXPECT_TRUE(flow->whisperError().contains(". To transcribe without the download, get ggml-"))
      << flow->whisperError().toStdString();
  EXPECT_TRUE(flow->whisperError().contains(QString::fromStdString("and put it into " + folder + ".")))
      << flow->whisperError().toStdString();
  // Nothing downloads: the note no longer says that one does.
  EXPECT_FALSE(flow->transcriptionNote().contains("while it downloads")) << flow->transcriptionNote().toStdString();
  // What a start then does: it asks for a model, with Record Only as the way to keep the audio.
  EXPECT_TRUE(flow->transcriptionNote().contains("asks for one first; Record Only saves the meeting as audio"))
      << flow->transcriptionNote().toStdString();
  EXPECT_FALSE(engine_.preferences().contains("whisper_model")) << "the selected model is not touched";
  // The window closed and opened again keeps its flow: the line is still there.
  flow->finish();
  flow->handleAppear();
  EXPECT_EQ(flow->step(), OnboardingStep::transcription);
  EXPECT_TRUE(flow->whisperError().startsWith("Could not download the model: "));

  hub_.serve();
  flow->downloadRecommendedModel();
  EXPECT_EQ(flow->whisperError(), "") << "cleared before the new download starts";
  ASSERT_TRUE(testing::runUntil([&] { return flow->isRecommendedModelDownloaded(); }, 60000));
  EXPECT_EQ(engine_.preferencesModel().whisperModel(), QString::fromStdString(model.id));
  EXPECT_EQ(flow->transcriptionTitle(), "Transcription runs on this computer");
  EXPECT_TRUE(flow->transcriptionNote().startsWith("Settings > Recording"));
  EXPECT_EQ(flow->whisperError(), "");
  // No text speaks of another system's hardware.
  for (const QString& text : {flow->transcriptionTitle(), flow->transcriptionText(), flow->providerIntroText()}) {
    EXPECT_FALSE(text.contains("Mac")) << text.toStdString();
    EXPECT_FALSE(text.contains("Neural Engine")) << text.toStdString();
  }
}

TEST_F(OnboardingFlowModelTest, DownloadPercentAndModelSize) {
  struct PercentCase {
    double progress;
    int percent;
  };
  for (const PercentCase& c : {PercentCase{0.999, 99}, PercentCase{0, 0}, PercentCase{0.5, 50}, PercentCase{1, 100}})
    EXPECT_EQ(OnboardingFlowModel::percent(c.progress), c.percent) << c.progress;
  struct SizeCase {
    const char* detail;
    const char* size;
  };
  for (const SizeCase& c : {SizeCase{"~1.5 GB - Best balance of accuracy and speed", "~1.5 GB"},
                            SizeCase{" \t~626 MB\t - Faster - smaller", "~626 MB"},
                            SizeCase{"Recommended by the speech engine", "Recommended by the speech engine"},
                            SizeCase{"", "about 1.5 GB"}})
    EXPECT_EQ(OnboardingFlowModel::sizeText(c.detail), c.size) << c.detail;
}

TEST_F(OnboardingFlowModelTest, APermissionRowGoesFromAllowToOpenSettingsToGranted) {
  // The sound server answers what the test says.
  // Read on the workers that ask it.
  auto microphone =
      std::make_shared<std::atomic<MicrophonePermissionPort::Status>>(MicrophonePermissionPort::Status::notDetermined);
  fakes::ManualPanelTimers timers;
  std::vector<std::string> opened;
  PermissionsManager::Environment environment = PermissionsManager::desktop(backend_, QDBusConnection::sessionBus());
  environment.microphone = [microphone] { return microphone->load(); };
  environment.notifications = [](std::function<void(bool)> answer) { answer(true); };
  environment.accessibility = [](std::function<void(bool)> answer) { answer(true); };
  environment.preferences = &engine_.preferences();
  environment.timers = &timers;
  environment.openSettingsPanel = [&opened](const std::string& panel) {
    opened.push_back(panel);
    return true;
  };
  environment.tasks = context_.tasks();
  PermissionsManager permissions(environment);
  auto dependencies = OnboardingFlowModel::dependencies(context_);
  dependencies.permissions = &permissions;
  auto flow = makeFlow(std::move(dependencies));
  auto trailing = [&] { return flow->permissionRows()->value("microphone", "trailing").toString(); };
  ASSERT_TRUE(testing::runUntil([&] { return flow->permissionRows()->value("notifications", "trailing") == "granted"; }));
  EXPECT_EQ(trailing(), "allow");

  // Refused: the row offers the settings instead.
  *microphone = MicrophonePermissionPort::Status::denied;
  flow->allow("microphone");
  ASSERT_TRUE(testing::runUntil([&] { return trailing() == "openSettings"; }));
  flow->openPermissionSettings("microphone");
  EXPECT_EQ(opened, std::vector<std::string>{PermissionsManager::soundPanel});

  // Allowed meanwhile: the next appearance shows it granted.
  *microphone = MicrophonePermissionPort::Status::authorized;
  flow->handleAppear();
  ASSERT_TRUE(testing::runUntil([&] { return trailing() == "granted"; }));
  EXPECT_EQ(flow->permissionRows()->value("systemAudio", "title").toString(), "System audio");
}

TEST_F(OnboardingFlowModelTest, TheUsageDataSwitchIsOffOnAFreshInstallAndStoresEachChange) {
  auto flow = makeFlow();
  EXPECT_FALSE(flow->anonymousTelemetryEnabled());
  EXPECT_FALSE(engine_.preferences().contains("anonymous_telemetry_enabled"));
  flow->setAnonymousTelemetryEnabled(true);
  EXPECT_EQ(engine_.preferences().boolValue("anonymous_telemetry_enabled"), true);
  // A flow made later shows the stored value.
  auto later = makeFlow();
  EXPECT_TRUE(later->anonymousTelemetryEnabled());
  later->setAnonymousTelemetryEnabled(false);
  EXPECT_FALSE(flow->anonymousTelemetryEnabled()) << "both follow the one preference";
}

}  // namespace
}  // namespace murmelvane::app
