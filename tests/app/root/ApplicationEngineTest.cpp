// label: integration
// shares: gemini-key notification-service
// The application's engine built over the real services in the test session (PulseAudio's null
// sink, the private keyring, a private data folder): it starts, records spoken words through the
// coordinator and turns them into a transcript with whisper.cpp on the tiny model; processing
// writes its capture events into the session; a recap model that cannot run is warned about
// while the recording goes on; a run the Gemini fake refuses is alerted, notified and logged
// without the key; dictation and a meeting recording exclude each other; a shutdown during a
// recording keeps its audio; microphones pulled out mid-recording reach the tray.
#include "app/root/ApplicationEngine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/credentials/SecureCredentialStore.h"
#include "app/dictation/DictationManager.h"
#include "app/notifications/FreedesktopNotifier.h"
#include "app/recaps/RecapsPageModel.h"
#include "app/shell/StatusItemModel.h"
#include "app/shell/StatusMenuModel.h"
#include "app/state/RecapLibrary.h"
#include "app/state/UiContext.h"
#include "app/support/DBusMock.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/session/SessionFileKind.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/Json.h"
#include "platform/Measures.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/ThreadChecks.h"
#include "platform/ai/GeminiClient.h"
#include "platform/audio/WavReader.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TestKeyring.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::FakeModelHub;
using testing::FakeResponse;

const std::string tinyModel = "openai_whisper-tiny";

class ApplicationEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    testing::qtApplication();
    dataDirectory_ = home_.path() / "Recordings";
    home_.writeFile(".config/murmelvane-app/settings.json",
                    platform::Json{{"dataDirectory", dataDirectory_.string()}}.dump());
    FakeModelHub::serve(server_, "ggml-tiny.bin", testing::readFile(testing::tinyWhisperModelPath()));
    FakeResponse config;
    config.headers = {{"Content-Type", "application/json"}};
    config.body = R"({"meetTalkingClasses":["Qx7yZ"]})";
    server_.on("GET", MeetTalkingClassConfig::configPath, config);
    updates_.emplace(MeetTalkingClassConfig::baseURLVariable, server_.baseURL());
  }
  void TearDown() override {
    engine_.reset();
    testing::runUntil([] { return false; }, 50);
  }

  ApplicationEngine::Options options() {
    ApplicationEngine::Options options;
    const auto hashes = platform::WhisperModelStore::hashesOfFile(testing::tinyWhisperModelPath()).value();
    options.whisperCatalogue = platform::WhisperModelCatalogue::fromJson(
        platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    options.whisperHubBaseURL = server_.baseURL() + "/";
    return options;
  }
  AppCoordinator& coordinator() { return engine_->coordinator(); }
  // Speech the microphone hears: the default input becomes the monitor of the sink it plays on.
  fs::path spokenWords() {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
    const fs::path wav = home_.path() / "speech.wav";
    platform::ProcessOptions espeak;
    espeak.executable = "espeak-ng";
    espeak.arguments = {"-w", wav.string(), "Good morning, this is the budget review with Acme."};
    espeak.timeout = std::chrono::seconds(60);
    const auto result = platform::Process::run(espeak);
    EXPECT_TRUE(result.succeeded()) << result.combinedOutput();
    pulse_.pactl({"set-default-source", "speakers.monitor"});
    return wav;
  }
  // The recorder's start or stop has ended and the coordinator has taken its outcome.
  void settleRecording() {
    ASSERT_TRUE(testing::runUntil(
        [&] { return !coordinator().recording().isStarting() && !coordinator().recording().isSaving(); }, 30000));
  }
  void recordUntilTheFileGrows() {
    coordinator().recording().requestStartRecording();
    settleRecording();
    ASSERT_EQ(coordinator().recording().recordingState(), RecordingState::recording);
    const fs::path wav = *coordinator().recording().currentAudioURL();
    ASSERT_TRUE(testing::runUntil([&] { return fs::file_size(wav) > 44 + 16000 * 2; }, 30000));
  }

  testing::TemporaryHome home_;
  testing::PrivatePulseAudio pulse_;
  FakeHttpServer server_;
  std::optional<testing::ScopedEnvironment> updates_;
  testing::ScopedEnvironment noDisplay_{"DISPLAY", std::nullopt};
  fs::path dataDirectory_;
  std::unique_ptr<ApplicationEngine> engine_;
  // The engine runs on the GUI thread: nothing it does there may block.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST_F(ApplicationEngineTest, StartsAndTurnsARecordingIntoATranscript) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  EXPECT_FALSE(engine_->hasGlobalShortcuts());
  auto& preferences = engine_->preferences();
  preferences.set("processing_mode", std::string("whisper"));
  preferences.set("whisper_model", tinyModel);
  preferences.set("whisper_language", std::string("en"));
  engine_->start();
  EXPECT_EQ(coordinator().recording().recordingState(), RecordingState::idle);
  // No Gemini key is stored in the test keyring: its check settles once the keyring has answered,
  // on an invalid key.
  EXPECT_TRUE(testing::runUntil([&] { return !coordinator().geminiKey().isGeminiAPIKeyChecking(); }, 20000));
  EXPECT_FALSE(coordinator().geminiKey().isAPIKeyValid());
  // The launch refreshes the call window's speaking markers from the update host.
  ASSERT_TRUE(testing::runUntil(
      [&] { return preferences.rawValue(MeetTalkingClassConfig::remoteKey).has_value(); }, 20000));
  EXPECT_EQ(*preferences.rawValue(MeetTalkingClassConfig::remoteKey), platform::Json({"Qx7yZ"}));

  bool downloaded = false;
  std::shared_ptr<const Error> failure;
  engine_->whisper().downloadModel(tinyModel, [&](std::shared_ptr<const Error> error) {
    failure = std::move(error);
    downloaded = true;
  });
  ASSERT_TRUE(testing::runUntil([&] { return downloaded; }, 60000));
  ASSERT_EQ(failure, nullptr) << failure->description();

  const fs::path speech = spokenWords();
  recordUntilTheFileGrows();
  const fs::path recording = *coordinator().recording().currentAudioURL();
  {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
    pulse_.play(speech);
  }
  testing::runUntil([] { return false; }, 500);
  coordinator().recording().stopRecording();
  settleRecording();
  EXPECT_EQ(coordinator().recording().recordingState(), RecordingState::idle);

  ASSERT_TRUE(testing::runUntil(
      [&] { return coordinator().processing().backgroundProcessingCount() == 0 && coordinator().processing().lastResult(); }, 280000));
  const auto& result = *coordinator().processing().lastResult();
  EXPECT_FALSE(result.error) << *result.error;
  const fs::path folder = result.audioURL.parent_path();
  EXPECT_EQ(folder.parent_path().parent_path().parent_path().parent_path(), dataDirectory_);
  EXPECT_NE(folder, recording.parent_path()) << "the session is named after its transcript";
  EXPECT_TRUE(fs::exists(result.audioURL)) << result.audioURL;
  const auto transcriptFile = sessionFile(folder, SessionFileKind::transcript);
  ASSERT_TRUE(transcriptFile) << "no transcript in " << folder;
  const std::string transcript = testing::readFile(*transcriptFile);
  // Headed by the session's name when it was written.
  EXPECT_NE(transcript.find(recording.parent_path().filename().string()), std::string::npos) << transcript;
  // The speaker stage's summary reaches the session's capture log.
  EXPECT_TRUE(testing::runUntil(
      [&] {
        return testing::readFile(folder / "capture-events.jsonl").find("Speaker attribution completed") !=
               std::string::npos;
      },
      20000))
      << testing::readFile(folder / "capture-events.jsonl");
}

TEST_F(ApplicationEngineTest, ProcessingWritesItsCaptureEventsIntoTheSession) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  engine_->preferences().set("processing_mode", std::string("record-only"));
  engine_->start();
  // A recording whose WAV header was never finished (a crash): sizes of zero.
  const fs::path folder = dataDirectory_ / "2026" / "12" / "14" / "10-00-00";
  const fs::path wav = folder / "recording.wav";
  testing::writeWav(wav, testing::tone(3, 0.3f, 220), 16000);
  {
    std::fstream file(wav, std::ios::in | std::ios::out | std::ios::binary);
    const char zero[4] = {0, 0, 0, 0};
    file.seekp(4);
    file.write(zero, 4);
    file.seekp(40);
    file.write(zero, 4);
  }
  ProcessingPipeline::RecordingRequest request;
  request.audioURL = wav;
  request.recordedAt = platform::Clock::system().now() - std::chrono::seconds(3);
  request.duration = 3;
  coordinator().processing().handOff(wav, request);
  ASSERT_TRUE(testing::runUntil(
      [&] { return coordinator().processing().backgroundProcessingCount() == 0 && coordinator().processing().lastResult(); }, 120000));
  const fs::path session = coordinator().processing().lastResult()->audioURL.parent_path();
  ASSERT_TRUE(testing::runUntil(
      [&] {
        return testing::readFile(session / "capture-events.jsonl").find("\"wav-repaired\"") !=
               std::string::npos;
      },
      20000))
      << testing::readFile(session / "capture-events.jsonl");
}

TEST_F(ApplicationEngineTest, TheRecapsPageShowsAMeetingTheMomentItsProcessingEnds) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  auto& preferences = engine_->preferences();
  preferences.set("processing_mode", std::string("whisper"));
  preferences.set("whisper_model", tinyModel);
  preferences.set("whisper_language", std::string("en"));
  engine_->start();
  bool downloaded = false;
  engine_->whisper().downloadModel(tinyModel, [&](std::shared_ptr<const Error>) { downloaded = true; });
  ASSERT_TRUE(testing::runUntil([&] { return downloaded; }, 60000));

  // The Recaps page is open on the empty library.
  UiContext context(engine_->uiObjects());
  RecapsPageModel page(RecapsPageModel::engineDependencies(context));
  page.pageShown();
  RecapLibrary& library = engine_->recapLibrary();
  ASSERT_TRUE(testing::runUntil([&] { return !library.isLoading() && library.reloadGeneration() > 0; }));
  EXPECT_EQ(page.detail()->bodyState(), "empty");
  EXPECT_EQ(page.sessions()->rowCount(), 0);

  // A meeting's recording goes through the real pipeline.
  const fs::path folder = dataDirectory_ / "2026" / "12" / "14" / "10-00-00";
  fs::create_directories(folder);
  {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
    platform::ProcessOptions espeak;
    espeak.executable = "espeak-ng";
    espeak.arguments = {"-w", (folder / "spoken.wav").string(), "Good morning, this is the budget review."};
    espeak.timeout = std::chrono::seconds(60);
    ASSERT_TRUE(platform::Process::run(espeak).succeeded());
    platform::ProcessOptions sox;
    sox.executable = "sox";
    sox.arguments = {(folder / "spoken.wav").string(), "-r", "16000", "-c", "1", "-b", "16",
                     (folder / "recording.wav").string()};
    sox.timeout = std::chrono::seconds(60);
    ASSERT_TRUE(platform::Process::run(sox).succeeded());
    fs::remove(folder / "spoken.wav");
  }
  // The moment processing ends, the library is already reading the data folder again.
  bool scanningWhenEnded = false;
  QObject::connect(&coordinator().processing(), &ProcessingActivities::processingEnded, &page,
                   [&] { scanningWhenEnded = library.isLoading(); });
  ProcessingPipeline::RecordingRequest request;
  request.audioURL = folder / "recording.wav";
  request.recordedAt = platform::Clock::system().now() - std::chrono::seconds(3);
  request.duration = 3;
  coordinator().processing().handOff(request.audioURL, request);
  ASSERT_TRUE(testing::runUntil([&] { return coordinator().processing().lastResult().has_value(); }, 280000));
  const auto& result = *coordinator().processing().lastResult();
  ASSERT_FALSE(result.error) << *result.error;
  EXPECT_TRUE(scanningWhenEnded);
  // The watch may show the folder under its first name while the transcript lands; the list
  // settles on the folder's final name, once.
  const std::string finalFolder = result.audioURL.parent_path().string();
  ASSERT_TRUE(testing::runUntil(
      [&] {
        return page.sessions()->rowCount() == 1 &&
               page.sessions()->index(0, 0).data(RecapSessionListModel::sessionIdRole).toString().toStdString() ==
                   finalFolder;
      },
      20000))
      << page.sessions()->rowCount() << " rows";
  EXPECT_EQ(page.detail()->bodyState(), "browser");
  EXPECT_EQ(library.sessionsModel()->count(), 1);
}

TEST_F(ApplicationEngineTest, ARecapModelThatCannotRunIsWarnedAboutWhileTheRecordingGoesOn) {
  // A Codex agent that answers its version and login but fails every run.
  const fs::path codex = home_.writeFile(".local/bin/codex", R"SH(#!/bin/sh
case "$1" in
  --version) echo "codex-cli 1.2.3"; exit 0 ;;
  login) echo "Logged in using ChatGPT"; exit 0 ;;
esac
echo "ERROR: {\"error\":{\"message\":\"The model does not exist\",\"status\":404}}" >&2
exit 1
)SH");
  fs::permissions(codex, fs::perms::owner_all);
  engine_ = std::make_unique<ApplicationEngine>(options());
  auto& preferences = engine_->preferences();
  preferences.set("processing_mode", std::string("hybrid"));
  preferences.set("ai_provider", std::string("codex"));
  preferences.set("whisper_model", tinyModel);
  engine_->start();
  bool downloaded = false;
  engine_->whisper().downloadModel(tinyModel, [&](std::shared_ptr<const Error>) { downloaded = true; });
  ASSERT_TRUE(testing::runUntil([&] { return downloaded; }, 60000));

  recordUntilTheFileGrows();
  ASSERT_TRUE(
      testing::runUntil([&] { return coordinator().recording().recordingPrerequisiteWarning().has_value(); }, 30000));
  const auto& problem = coordinator().recording().recordingPrerequisiteWarning()->problem;
  ASSERT_TRUE(std::holds_alternative<CodexVerificationResult>(problem));
  EXPECT_FALSE(std::get<CodexVerificationResult>(problem).isReady);
  EXPECT_EQ(coordinator().recording().recordingState(), RecordingState::recording);
  coordinator().recording().stopRecording();
}

// An Audio Recap run whose upload the Gemini fake refuses, with the key echoed in its answer: the
// run's failure comes as the error alert titled with the audio's size and minutes, with the
// settings button its text asks for, "Copy Error" and "OK"; as a notification; and as a line in
// error.log. The key shows in none of them, nor on the clipboard.
TEST_F(ApplicationEngineTest, ARunTheProviderRefusesIsAlertedNotifiedAndLoggedWithoutTheKey) {
  if (!testing::inTestKeyringSession()) GTEST_SKIP() << "needs the test session's throwaway keyring";
  testing::DBusMockServer notifications("notification_daemon", FreedesktopNotifier::serviceName);
  ASSERT_TRUE(notifications.start());
  const std::string key = "AIzaSyRefusedRunKey0123456789";
  FakeHttpServer gemini;
  gemini.on("GET", "/v1beta/models", FakeResponse::json(200, R"({"models": []})"));
  gemini.onRegex("POST", "/v1beta/models/.*:generateContent",
                 FakeResponse::json(200, R"({"candidates":[{"content":{"parts":[{"text":"ok"}]},"finishReason":"STOP"}]})"));
  gemini.on("POST", "/upload/v1beta/files",
            FakeResponse::json(500, R"({"error":{"code":500,"message":"The proxy refused the Gemini API key )" + key +
                                        R"( for this upload","status":"INTERNAL"}})"));
  testing::ScopedEnvironment geminiHost(platform::GeminiClient::baseURLEnvironmentKey, gemini.baseURL());

  struct ShownAlert {
    std::string title, message;
    std::vector<CoordinatorNotices::AlertButton> buttons;
  };
  std::vector<ShownAlert> alerts;
  std::vector<std::string> openedPages;
  std::string clipboard;
  auto withAlerts = options();
  withAlerts.showAlert = [&](const std::string& title, const std::string& message,
                             std::vector<CoordinatorNotices::AlertButton> buttons) {
    alerts.push_back({title, message, std::move(buttons)});
  };
  withAlerts.openSettings = [&](const std::string& tab) { openedPages.push_back(tab); };
  withAlerts.copyToClipboard = [&](const std::string& text) { clipboard = text; };
  engine_ = std::make_unique<ApplicationEngine>(std::move(withAlerts));
  {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
    ASSERT_TRUE(engine_->credentials().setString(key, SecureCredentialKey::gemini));
  }
  struct ForgetKey {
    ApplicationEngine& engine;
    ~ForgetKey() {
      platform::ThreadChecks::ScopedAllowBlockingForTesting asAWorkerWould;
      engine.credentials().setString(std::nullopt, SecureCredentialKey::gemini);
    }
  } forget{*engine_};
  engine_->preferences().set("processing_mode", std::string("gemini"));
  engine_->preferences().set("ai_provider", std::string("gemini"));
  engine_->start();
  // The engine checked the keyring as it was made, before the key was there: as the AI page does
  // after a key is saved, the saved key is checked again.
  coordinator().geminiKey().checkSavedGeminiAPIKey();
  ASSERT_TRUE(testing::runUntil([&] { return coordinator().geminiKey().isAPIKeyValid(); }, 30000))
      << coordinator().geminiKey().property("geminiAPIKeyStatusMessage").toString().toStdString() << " after "
      << gemini.requests().size() << " requests";

  // Long enough to be processed rather than kept as too short.
  recordUntilTheFileGrows();
  const fs::path wav = *coordinator().recording().currentAudioURL();
  ASSERT_TRUE(testing::runUntil([&] { return fs::file_size(wav) > 44 + 16000 * 2 * 5; }, 60000));
  coordinator().recording().stopRecording();
  settleRecording();
  ASSERT_TRUE(testing::runUntil(
      [&] {
        return coordinator().processing().backgroundProcessingCount() == 0 &&
               coordinator().processing().lastResult().has_value();
      },
      280000));
  const auto& result = *coordinator().processing().lastResult();
  ASSERT_TRUE(result.error) << "the run did not fail";
  ASSERT_TRUE(testing::runUntil([&] { return !alerts.empty(); }, 20000)) << *result.error;

  // The recording's size and length in the tool's forms ("98 kB, 6s"), never "0.0 MB, 0 min".
  const std::string sized =
      "Processing Failed (" + platform::Measures::fileSizeOfBytes(fs::file_size(result.audioURL)) + ", ";
  ASSERT_EQ(alerts.size(), 1u);
  const ShownAlert& alert = alerts[0];
  const std::string marker = "\u26a0\ufe0f ";
  ASSERT_TRUE(alert.title.starts_with(marker + sized)) << alert.title;
  const std::string title = alert.title.substr(marker.size());
  EXPECT_TRUE(title.ends_with("s)")) << title;
  EXPECT_EQ(title.find("0 min"), std::string::npos) << title;
  EXPECT_NE(alert.message.find("Gemini API key [redacted]"), std::string::npos) << alert.message;
  EXPECT_TRUE(alert.message.ends_with("\n\nClick 'Copy Error' to copy the full error details.")) << alert.message;
  std::vector<std::string> buttons;
  for (const auto& button : alert.buttons) buttons.push_back(button.title);
  EXPECT_EQ(buttons, (std::vector<std::string>{"Open AI Settings", "Copy Error", "OK"}));
  for (const auto& button : alert.buttons) button.action();
  EXPECT_EQ(openedPages, std::vector<std::string>{"aiModel"});
  EXPECT_TRUE(clipboard.starts_with(title + "\n\n")) << clipboard;
  EXPECT_NE(clipboard.find("\n\nTechnical detail:\n"), std::string::npos) << clipboard;

  // The notification: the alert's title, its body the error's text.
  std::optional<std::string> notified;
  ASSERT_TRUE(testing::runUntil(
      [&] {
        for (const auto& call : notifications.methodCalls(FreedesktopNotifier::objectPath, "Notify")) {
          if (call.at(3).toString().toStdString() == "\u26a0\ufe0f " + title) notified = call.at(4).toString().toStdString();
        }
        return notified.has_value();
      },
      20000))
      << "no notification titled " << title;
  EXPECT_EQ(*notified + "\n\nClick 'Copy Error' to copy the full error details.", alert.message);

  // The error log is written on a queue of its own, not by the main thread.
  const std::string logged = "] " + title + ": AISummaryService.AIServiceError 2: Processing audio with Gemini failed: "
                             "File upload failed: ";
  std::string errorLog;
  EXPECT_TRUE(testing::eventually([&] {
    errorLog = testing::readFile(home_.path() / ".local/share/Quillhaven/error.log");
    return errorLog.find(logged) != std::string::npos;
  })) << errorLog;
  for (const std::string* shown : std::initializer_list<const std::string*>{&alert.message, &clipboard, &*notified, &errorLog}) {
    EXPECT_EQ(shown->find(key), std::string::npos) << "the key reached: " << *shown;
  }
}

TEST_F(ApplicationEngineTest, DictationAndMeetingRecordingExcludeEachOther) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  engine_->preferences().set("processing_mode", std::string("record-only"));
  engine_->preferences().set(DictationManager::modelKey, tinyModel);
  engine_->start();
  bool downloaded = false;
  engine_->whisper().downloadModel(tinyModel, [&](std::shared_ptr<const Error>) { downloaded = true; });
  ASSERT_TRUE(testing::runUntil([&] { return downloaded; }, 60000));
  using Kind = DictationState::Kind;
  auto& dictation = engine_->dictation();

  // A meeting recording asked for while dictating ends the dictation first.
  dictation.handleHotkeyPressed();
  ASSERT_TRUE(testing::runUntil([&] { return dictation.state().is(Kind::recording); }, 60000));
  recordUntilTheFileGrows();
  EXPECT_TRUE(dictation.state().is(Kind::idle)) << dictation.state().name();

  // While the meeting records, the dictation shortcut is refused at once.
  dictation.handleHotkeyPressed();
  EXPECT_TRUE(dictation.state().is(Kind::error)) << dictation.state().name();
  coordinator().recording().stopRecording();
}

TEST_F(ApplicationEngineTest, AShutdownDuringARecordingKeepsItsAudio) {
  engine_ = std::make_unique<ApplicationEngine>(options());
  engine_->preferences().set("processing_mode", std::string("record-only"));
  engine_->start();
  recordUntilTheFileGrows();
  const fs::path folder = coordinator().recording().currentAudioURL()->parent_path();

  engine_.reset();
  // Whatever processing managed before it was stopped, the recording's audio is there and readable.
  std::optional<fs::path> audio;
  for (const auto& entry : fs::recursive_directory_iterator(dataDirectory_)) {
    const auto name = entry.path().filename();
    if (name == "recording.wav" || name == "recording.m4a") audio = entry.path();
  }
  ASSERT_TRUE(audio) << "no audio under " << dataDirectory_ << " (recorded in " << folder << ")";
  if (audio->extension() == ".wav") {
    const platform::WavReader wav(*audio);
    EXPECT_GE(wav.frameCount(), 16000u);
  } else {
    EXPECT_GT(fs::file_size(*audio), 1000u);
  }
}

// What a person sees in the tray when microphones are pulled out mid-recording: with another one
// left, the move to it is a warning alarm; with none left, the critical stall; a microphone plugged
// in again ends the stall.
TEST_F(ApplicationEngineTest, MicrophonesPulledOutMidRecordingReachTheTray) {
  // The test's own calls to the server wait for it, as a person's sound settings would; the
  // engine's main-thread work stays watched.
  const auto headset = [&] {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asTheSoundSettingsWould;
    pulse_.plugInMicrophone("headset", "Headset");
    pulse_.pactl({"set-default-source", "headset"});
  };
  const auto pullOut = [&](const std::string& source) {
    platform::ThreadChecks::ScopedAllowBlockingForTesting asTheSoundSettingsWould;
    pulse_.unloadModule(pulse_.moduleOf(source));
  };
  headset();
  engine_ = std::make_unique<ApplicationEngine>(options());
  engine_->preferences().set("processing_mode", std::string("record-only"));
  engine_->start();
  auto& alarms = engine_->alarmCenter();
  StatusMenuModel menu(
      {&coordinator(), nullptr, nullptr, nullptr, &alarms, &engine_->preferences(), nullptr, &engine_->recorderChoices()},
      {});
  StatusItemModel item({&coordinator(), nullptr, nullptr, &alarms});
  const auto problemItem = [&]() -> std::optional<std::string> {
    const auto* entry = findStatusMenuEntry(menu.entries(), recordingProblemTag);
    if (entry == nullptr || !entry->visible) return std::nullopt;
    return entry->title;
  };
  const auto alarm = [&](RecordingAlarmCode code) -> std::optional<ActiveRecordingAlarm> {
    for (const auto& active : alarms.snapshot().alarms) {
      if (active.code == code) return active;
    }
    return std::nullopt;
  };
  recordUntilTheFileGrows();
  EXPECT_FALSE(problemItem());
  EXPECT_EQ(item.look().description, "Recording");

  // The headset out, the test microphone left: the recording moves there and says so.
  pullOut("headset");
  ASSERT_TRUE(testing::runUntil([&] { return alarm(RecordingAlarmCode::microphoneFallback).has_value(); }, 30000));
  const auto moved = *alarm(RecordingAlarmCode::microphoneFallback);
  EXPECT_EQ(moved.severity, RecordingAlarmSeverity::warning);
  EXPECT_EQ(moved.detail, "Microphone changed from Headset to Microphone.");
  EXPECT_TRUE(alarms.needsPanel());
  ASSERT_TRUE(testing::runUntil([&] { return problemItem().has_value(); }, 10000));
  EXPECT_EQ(*problemItem(), "Recording with the built-in microphone…");
  EXPECT_EQ(item.look().description, "Recording problem");
  EXPECT_EQ(item.look().toolTip, "Recording problem: Recording with the built-in microphone");

  // The last microphone out: nothing is left to record from.
  pullOut("microphone");
  ASSERT_TRUE(testing::runUntil([&] { return alarm(RecordingAlarmCode::microphoneStalled).has_value(); }, 30000));
  const auto stalled = *alarm(RecordingAlarmCode::microphoneStalled);
  EXPECT_EQ(stalled.severity, RecordingAlarmSeverity::critical);
  EXPECT_EQ(stalled.origin, RecordingAlarmOrigin::capture);
  EXPECT_TRUE(stalled.detail.starts_with("Your microphone stopped sending audio (Microphone could not be restarted: "))
      << stalled.detail;
  ASSERT_TRUE(testing::runUntil([&] { return problemItem() && problemItem()->starts_with("Your microphone"); }, 10000));
  EXPECT_TRUE(alarms.hasUnacknowledgedCriticalAlarm());
  EXPECT_EQ(item.look().toolTip->substr(0, 19), "Recording problem: ");
  EXPECT_EQ(coordinator().recording().recordingState(), RecordingState::recording);

  // A headset plugged in again is taken up, and its audio ends the stall.
  headset();
  ASSERT_TRUE(testing::runUntil([&] { return !alarm(RecordingAlarmCode::microphoneStalled); }, 60000));
  EXPECT_FALSE(alarm(RecordingAlarmCode::microphoneUnrecoverable));
  coordinator().recording().stopRecording();
  settleRecording();
}

}  // namespace
}  // namespace murmelvane::app
