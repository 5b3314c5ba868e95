// label: integration
// The dictation engine: its rules (levels, text clean-up, silence timeout, the one-time migration,
// the state texts), the road of a dictation from the shortcut to the pasted text on the real
// Whisper service (a scripted recognizer for exact text, the tiny model on the test session's
// microphone), and the exits: too short, model missing, cancelled mid-way, busy, refused starts,
// the silence stop, paste again, and a desktop where keys cannot be sent.
// First: Qt's `emit` keyword would hide the fake backend's method of that name.
#include "support/FakeCaptureBackend.h"

#include "app/dictation/DictationManager.h"

#include <gtest/gtest.h>

#include <QClipboard>

#include <algorithm>
#include <future>
#include <limits>

#include "app/dictation/HotkeyManager.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "platform/TempDir.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/ScriptedWhisperDecoder.h"
#include "support/TestAudio.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using murmelvane::testing::FakeCaptureBackend;
using murmelvane::testing::runUntil;
using Kind = DictationState::Kind;

const std::string tiny = "openai_whisper-tiny";
using Notes = std::vector<std::pair<std::string, std::string>>;

class DictationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    murmelvane::testing::qtApplication();
    QGuiApplication::clipboard()->setText("user clipboard");
    backend_->setDevices({FakeCaptureBackend::device("mic", 1, "Desk microphone")});
    backend_->setDefaultInput("mic");
    const auto hashes =
        platform::WhisperModelStore::hashesOfFile(murmelvane::testing::tinyWhisperModelPath()).value();
    catalogue_ = platform::WhisperModelCatalogue::fromJson(
        platform::Json{{"files", {{"ggml-tiny.bin", {{"sha1", hashes.sha1}}}}}});
    murmelvane::testing::FakeModelHub::serve(
        server_, "ggml-tiny.bin", murmelvane::testing::readFile(murmelvane::testing::tinyWhisperModelPath()));
    preferences_.set(DictationManager::modelKey, tiny);
  }

  // The service and the engine; `realModel` loads the tiny model into whisper.cpp, otherwise a
  // scripted recognizer answers with `said_`.
  void make(bool realModel = false, bool withKeys = true,
            std::shared_ptr<platform::CaptureBackend> backend = nullptr) {
    WhisperService::Dependencies w;
    w.preferences = &preferences_;
    w.dataDirectory = [this] { return data_.path(); };
    w.catalogue = catalogue_;
    w.hubBaseURL = server_.baseURL() + "/";
    w.loadRecognizer = realModel ? WhisperService::defaultDependencies(preferences_).loadRecognizer
                                 : [this](const fs::path&) -> WhisperService::Decoder { return decoder_; };
    w.glossaryTerms = [] { return std::vector<std::string>{}; };
    whisper_.reset();
    w.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(w);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);

    DictationManager::Dependencies d;
    d.preferences = &preferences_;
    d.whisper = whisper_.get();
    d.recorder.backend = backend ? backend : backend_;
    d.recorder.folder = [this] { return audioFolder(); };
    d.recorder.clock = &clock_;
    d.keys = withKeys ? &keys_ : nullptr;
    d.globalShortcutsAvailable = withKeys;  // both need an X display
    d.isMeetingRecordingIdle = [this] { return !meetingRunning_; };
    if (deferPermission_) {
      d.requestMicrophoneAccess = [this](std::function<void(bool)> answer) {
        permission_ = std::move(answer);
      };
    }
    d.postUserNotification = [this](const std::string& title, const std::string& body) {
      notes_.emplace_back(title, body);
    };
    d.openMicrophoneSettings = [this] { ++microphoneSettingsOpened_; };
    d.openRecordingSettings = [this] { ++recordingSettingsOpened_; };
    d.clock = &clock_;
    d.tasks = tasks_;
    engine_ = std::make_unique<DictationManager>(d);
    QObject::connect(engine_.get(), &DictationManager::stateChanged,
                     [this] { states_.push_back(engine_->state().kind); });
  }
  void download() {
    bool finished = false;
    whisper_->downloadModel(tiny, [&](std::shared_ptr<const Error> error) {
      EXPECT_EQ(error, nullptr) << error->description();
      finished = true;
    });
    ASSERT_TRUE(runUntil([&] { return finished; }, 60000));
  }
  fs::path audioFolder() const { return data_.path() / "Application Support" / "dictation"; }
  std::vector<fs::path> audioFiles() const {
    std::vector<fs::path> files;
    if (fs::exists(audioFolder())) {
      for (const auto& entry : fs::directory_iterator(audioFolder())) files.push_back(entry.path());
    }
    return files;
  }
  // Starts with a press, speaks for `seconds` and waits until the recording is under way.
  void record(double seconds = 1.0) {
    engine_->handleHotkeyPressed();
    ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
    backend_->stream("mic")->deliverTone(seconds, 0.5, 220);
    clock_.advance(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  }
  bool settled() const { return engine_->state().is(Kind::idle) || engine_->state().is(Kind::error); }

  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{platform::Preferences::appDomain, settings_.path()};
  platform::FakeClock clock_;
  platform::WhisperModelCatalogue catalogue_;
  murmelvane::testing::FakeHttpServer server_;
  std::shared_ptr<FakeCaptureBackend> backend_ = std::make_shared<FakeCaptureBackend>();
  std::string said_ = "  Let us\n look at   the roadmap. ";
  // When set, a decode waits for it: the test holds the transcription where it wants it.
  std::shared_future<void> decodeGate_;
  std::shared_ptr<murmelvane::testing::ScriptedWhisperDecoder> decoder_ =
      std::make_shared<murmelvane::testing::ScriptedWhisperDecoder>(
          [this](const murmelvane::testing::ScriptedDecodeCall&) {
            if (decodeGate_.valid()) decodeGate_.wait();
            return murmelvane::testing::ScriptedWhisperDecoder::segmentResult(said_, 0.0, 0.9);
          });
  platform::FakeSyntheticKeys keys_;
  bool meetingRunning_ = false;
  bool deferPermission_ = false;
  std::function<void(bool)> permission_;
  Notes notes_;
  int microphoneSettingsOpened_ = 0;
  int recordingSettingsOpened_ = 0;
  std::vector<Kind> states_;
  // The services' work ends before what it reads goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
  std::unique_ptr<DictationManager> engine_;
  // The engine runs on the GUI thread: nothing it does there may wait for the sound server or the disk.
  platform::ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock_;
};

TEST(DictationRulesTest, LevelsTextAndTimeouts) {
  EXPECT_EQ(DictationManager::displayLevel({0.04, 0.0}), 0.0);
  EXPECT_EQ(DictationManager::displayLevel({0.0, 0.05}), 0.0);  // 0.65 of the peak is below 0.04
  EXPECT_NEAR(DictationManager::displayLevel({0.52, 0.0}), std::pow(1.45 * 0.5, 0.62), 1e-9);
  EXPECT_EQ(DictationManager::displayLevel({1.0, 1.0}), 1.0);

  EXPECT_EQ(DictationManager::cleanedText("  two\n\nwords   here \t"), "two words here");
  EXPECT_EQ(DictationManager::cleanedText(" \n \t"), "");

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<std::optional<double>, double>> timeouts{
      {std::nullopt, 4},
      {0, 4},
      {-2, 4},
      {nan, 4},
      {1, 3},
      {3, 3},
      {5.5, 5.5},
      {8, 8},
      {20, 8},
      {std::numeric_limits<double>::infinity(), 4}};
  for (const auto& [stored, expected] : timeouts) {
    EXPECT_EQ(DictationManager::silenceTimeoutSeconds(stored), expected);
  }

  // Equal recordings need equal start times, equal errors equal messages.
  const platform::TimePoint at{std::chrono::seconds(100)};
  EXPECT_EQ(DictationState::recording(at), DictationState::recording(at));
  EXPECT_NE(DictationState::recording(at), DictationState::recording(at + 1s));
  EXPECT_NE(DictationState::error("a"), DictationState::error("b"));
  EXPECT_EQ(DictationState::transcribing().name(), "transcribing");
}

TEST_F(DictationManagerTest, DefaultsTheMigrationAndTheIdleTexts) {
  preferences_.set(DictationManager::silenceTimeoutKey, 2.0);
  make();
  EXPECT_EQ(preferences_.doubleValue(DictationManager::silenceTimeoutKey), 4.0);
  EXPECT_EQ(preferences_.boolValue(DictationManager::silenceMigratedKey), true);
  EXPECT_EQ(preferences_.stringValue(DictationManager::shortcutModeKey), "hybrid");
  EXPECT_EQ(preferences_.doubleValue(DictationManager::restoreDelayKey), 0.6);
  // A value stored after the migration is left alone by the next engine.
  preferences_.set(DictationManager::silenceTimeoutKey, 3.0);
  engine_.reset();
  make();
  EXPECT_EQ(preferences_.doubleValue(DictationManager::silenceTimeoutKey), 3.0);

  EXPECT_EQ(engine_->statusTitle(), "Ready");
  EXPECT_EQ(engine_->statusDetail(), "Use the dictation shortcut to speak into the focused app.");
  EXPECT_EQ(engine_->unavailableFeatures(), "");
  EXPECT_EQ(engine_->property("state").toString(), "idle");

  // The preferred model: the dictation's own (trimmed), else the recording model, else the default.
  preferences_.set(DictationManager::modelKey, "  \n");
  EXPECT_EQ(engine_->preferredModelId(), DictationManager::defaultModelId);
  preferences_.set(DictationManager::recordingModelKey, "openai_whisper-small");
  EXPECT_EQ(engine_->preferredModelId(), "openai_whisper-small");
}

TEST_F(DictationManagerTest, ADictationIsTranscribedCleanedPastedAndItsAudioDeleted) {
  make();
  download();
  record(1.0);
  EXPECT_EQ(engine_->statusTitle(), "Listening");
  ASSERT_EQ(audioFiles().size(), 1u);
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return settled(); }, 60000));

  EXPECT_EQ(engine_->state(), DictationState::idle()) << engine_->statusDetail();
  EXPECT_EQ(engine_->lastText(), "Let us look at the roadmap.");
  EXPECT_EQ(states_, (std::vector<Kind>{Kind::recording, Kind::loadingModel, Kind::transcribing,
                                        Kind::pasting, Kind::idle}));
  EXPECT_EQ(keys_.pressed(), std::vector<std::string>{"Ctrl+V"});
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
  EXPECT_TRUE(engine_->isDictationModelLoaded());
  // The user's clipboard comes back after the paste.
  EXPECT_TRUE(runUntil([] { return QGuiApplication::clipboard()->text() == "user clipboard"; }));

  // A shortcut press while busy only tells the user; paste again never presses Return.
  preferences_.set(DictationManager::pressReturnKey, true);
  engine_->pasteLastText();
  EXPECT_EQ(engine_->state(), DictationState::pasting());
  engine_->handleHotkeyPressed();
  EXPECT_EQ(notes_, (Notes{{"Dictation is busy", "Murmelvane is pasting into the focused app."}}));
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::idle); }));
  EXPECT_EQ(keys_.pressed(), (std::vector<std::string>{"Ctrl+V", "Ctrl+V"}));
}

TEST_F(DictationManagerTest, ShortcutPressesDriveADictationOfTheTestMicrophoneThroughTheTinyModel) {
  auto pulse = std::make_shared<platform::PulseCaptureBackend>("Murmelvane tests");
  bool available = false;
  {
    // The test's own look at the sound server, as the application's workers would look.
    platform::ThreadChecks::ScopedAllowBlockingForTesting probing;
    available = pulse->isAvailable() && pulse->defaultInputDeviceUID();
  }
  MURMELVANE_NEEDS_SESSION_SERVICE(available, "PulseAudio with a default source");
  make(true, true, pulse);  // the engine records through the session's sound server
  download();

  // The stored shortcut (Alt+D, hybrid) watched through the fake keyboard backend.
  platform::FakeGlobalHotkeys keyboard;
  HotkeyManager hotkeys(preferences_, clock_);
  hotkeys.onDictationHotkeyPressed = [&] { engine_->handleHotkeyPressed(); };
  hotkeys.onDictationHotkeyHoldStarted = [&] { engine_->handleHotkeyHoldStarted(); };
  hotkeys.onDictationHotkeyReleased = [&] { engine_->handleHotkeyReleased(); };
  EXPECT_TRUE(hotkeys.startMonitoring(keyboard).empty());
  constexpr std::uint64_t alt = 1ULL << 19;
  using Type = platform::GlobalKeyEvent::Type;
  auto tap = [&] {
    keyboard.deliver({Type::keyDown, 2, alt, false});
    clock_.advance(100ms);
    keyboard.deliver({Type::keyUp, 2, alt, false});
  };

  tap();  // a short tap in hybrid mode starts and keeps listening
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  const fs::path file = audioFiles().at(0);
  ASSERT_TRUE(runUntil([&] { return fs::file_size(file) > 32000; }));
  // The level of the test source's tone reaches the engine's meter.
  EXPECT_TRUE(runUntil([&] { return engine_->averagePower() > 0.0; }));
  clock_.advance(1s);
  tap();  // the second tap finishes
  ASSERT_TRUE(runUntil([&] { return settled(); }, 120000));

  EXPECT_TRUE(engine_->state().is(Kind::idle)) << engine_->statusDetail();
  ASSERT_GE(states_.size(), 4u);
  EXPECT_EQ((std::vector<Kind>(states_.begin(), states_.begin() + 3)),
            (std::vector<Kind>{Kind::recording, Kind::loadingModel, Kind::transcribing}));
  EXPECT_TRUE(engine_->isDictationModelLoaded());
  // The random model decides what it hears: either text that was pasted, or nothing to paste.
  if (engine_->lastText()) {
    EXPECT_EQ(states_[3], Kind::pasting);
    EXPECT_EQ(keys_.pressed(), std::vector<std::string>{"Ctrl+V"});
    EXPECT_EQ(*engine_->lastText(), DictationManager::cleanedText(*engine_->lastText()));
  } else {
    EXPECT_EQ(notes_, (Notes{{"Nothing to paste", "Murmelvane did not detect speech in that dictation."}}));
  }
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
}

TEST_F(DictationManagerTest, ATooShortDictationIsDroppedUnlessTheAudioIsKept) {
  make();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  clock_.advance(200ms);
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return settled(); }));
  EXPECT_EQ(engine_->state(), DictationState::idle());
  EXPECT_EQ(notes_, (Notes{{"Nothing to paste",
                            "Hold the dictation shortcut a little longer and speak before releasing."}}));
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
  EXPECT_FALSE(whisper_->isModelLoaded());
  EXPECT_FALSE(whisper_->isModelLoading());

  preferences_.set(DictationManager::keepAudioKey, true);
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  engine_->handleHotkeyPressed();
  EXPECT_EQ(audioFiles().size(), 1u);
}

TEST_F(DictationManagerTest, AMissingModelKeepsTheAudioOpensTheSettingsAndSaysWhere) {
  make();
  record();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return settled(); }));
  ASSERT_TRUE(engine_->state().is(Kind::error));
  const std::string expected = "Whisper model '" + tiny +
                               "' is not downloaded. Please download it in Settings. Your dictation audio "
                               "was kept in " +
                               audioFolder().string() + ".";
  EXPECT_EQ(engine_->state().message, expected);
  EXPECT_EQ(engine_->lastError(), expected);
  EXPECT_EQ(engine_->statusTitle(), "Needs attention");
  EXPECT_EQ(notes_, (Notes{{"Dictation failed", expected}}));
  EXPECT_EQ(recordingSettingsOpened_, 1);
  EXPECT_EQ(audioFiles().size(), 1u);

  // A preload tells nobody and opens nothing; cancel leaves the error message in place.
  engine_->preloadModel();
  engine_->cancel();
  EXPECT_EQ(engine_->state(), DictationState::idle());
  EXPECT_EQ(engine_->lastError(), expected);
  bool refreshed = false;
  whisper_->refreshDownloadedModels(true, [&] { refreshed = true; });
  ASSERT_TRUE(runUntil([&] { return refreshed; }));
  EXPECT_EQ(recordingSettingsOpened_, 1);
}

TEST_F(DictationManagerTest, ACancelWhileTranscribingWinsOverTheLateResult) {
  make();
  download();
  // The decode is held until the cancel is in: its result then arrives late.
  std::promise<void> release;
  decodeGate_ = release.get_future().share();
  record();
  engine_->handleHotkeyPressed();
  const bool transcribing = runUntil([&] { return engine_->state().is(Kind::transcribing); }, 60000);
  if (!transcribing) release.set_value();
  ASSERT_TRUE(transcribing);
  engine_->cancel();
  EXPECT_EQ(engine_->state(), DictationState::idle());
  release.set_value();
  // Let whatever was running finish: its audio goes, nothing is pasted or said.
  ASSERT_TRUE(runUntil([&] { return audioFiles().empty() && !whisper_->isTranscribing(); }));
  EXPECT_EQ(engine_->state(), DictationState::idle());
  EXPECT_EQ(engine_->lastText(), std::nullopt);
  EXPECT_TRUE(notes_.empty());
  EXPECT_TRUE(keys_.pressed().empty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "user clipboard");
}

TEST_F(DictationManagerTest, StartsRefusedByAMeetingOrThePermissionAndAReleaseDuringTheStart) {
  deferPermission_ = true;
  make();
  meetingRunning_ = true;
  engine_->handleHotkeyPressed();
  EXPECT_EQ(engine_->state(),
            DictationState::error("Stop the current meeting recording before starting dictation."));
  meetingRunning_ = false;

  // Refused: the error, and the microphone settings.
  engine_->handleHotkeyHoldStarted();
  ASSERT_TRUE(permission_);
  engine_->handleHotkeyPressed();  // ignored while the start waits
  std::exchange(permission_, {})(false);
  EXPECT_EQ(engine_->state(), DictationState::error("Microphone permission is required for dictation."));
  EXPECT_EQ(microphoneSettingsOpened_, 1);

  // Let go before the answer: the start ends quietly, nothing recorded.
  notes_.clear();
  engine_->handleHotkeyHoldStarted();
  engine_->handleHotkeyReleased();
  std::exchange(permission_, {})(true);
  EXPECT_TRUE(engine_->state().is(Kind::error));
  EXPECT_EQ(backend_->openCount("mic"), 0);
  EXPECT_TRUE(notes_.empty());

  // A new hold press in that window clears the release, so that start goes on.
  engine_->handleHotkeyHoldStarted();
  engine_->handleHotkeyReleased();
  engine_->handleHotkeyHoldStarted();
  std::exchange(permission_, {})(true);
  // The microphone opens off the main thread.
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  EXPECT_EQ(engine_->lastError(), std::nullopt);
  // A hold press while recording does nothing; a release while idle does nothing.
  engine_->handleHotkeyHoldStarted();
  EXPECT_TRUE(engine_->state().is(Kind::recording));
  engine_->cancel();
  engine_->handleHotkeyReleased();
  EXPECT_EQ(engine_->state(), DictationState::idle());
  // The recording's file is finished and removed off the main thread.
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
}

// The finish hands the recorder's file over only once it is written, off the main thread; a cancel
// in that moment wins: the file goes, and nothing is loaded, transcribed or said.
TEST_F(DictationManagerTest, ACancelWhileTheRecordingIsBeingFinishedWins) {
  make();
  download();
  record();
  engine_->handleHotkeyPressed();
  EXPECT_TRUE(engine_->state().is(Kind::recording));
  engine_->cancel();
  EXPECT_EQ(engine_->state(), DictationState::idle());
  ASSERT_TRUE(runUntil([&] { return audioFiles().empty(); }));
  // Whatever was on its way arrives and changes nothing.
  runUntil([] { return false; }, 200);
  EXPECT_EQ(engine_->state(), DictationState::idle());
  EXPECT_EQ(states_, (std::vector<Kind>{Kind::recording, Kind::idle}));
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(decoder_->calls().size(), 0u);

  // The next dictation runs the whole way.
  record();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return settled(); }, 60000));
  EXPECT_EQ(engine_->lastText(), "Let us look at the roadmap.");
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
}

TEST_F(DictationManagerTest, AMicrophoneThatCannotStartEndsInTheErrorWithItsReason) {
  backend_->setDefaultInput(std::nullopt);
  make();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::error); }));
  EXPECT_EQ(engine_->lastError(), "No microphone is available for dictation.");
  EXPECT_EQ(notes_, (Notes{{"Dictation failed", "No microphone is available for dictation."}}));
  EXPECT_TRUE(runUntil([&] { return audioFiles().empty(); }));
  // The next press tries again.
  backend_->setDefaultInput("mic");
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  EXPECT_EQ(engine_->lastError(), std::nullopt);
  EXPECT_EQ(engine_->property("lastError").toString(), "");
}

TEST_F(DictationManagerTest, SilenceStopsTheRecordingOnlyAfterSpeech) {
  make();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return engine_->state().is(Kind::recording); }));
  auto stream = backend_->stream("mic");
  int meters = 0;
  QObject::connect(engine_.get(), &DictationManager::audioMeterChanged, [&] { ++meters; });
  // Quiet from the start never stops it, however long.
  stream->deliverSilence(1.0);
  clock_.advance(10s);
  stream->deliverSilence(1.0);
  ASSERT_TRUE(runUntil([&] { return meters >= 20; }));
  EXPECT_TRUE(engine_->state().is(Kind::recording));

  // Speech, then quiet for longer than the timeout. The clock moves before each stretch of quiet,
  // so a level of the speech that arrives late only delays the stop.
  stream->deliverTone(0.5, 0.8);
  ASSERT_TRUE(runUntil([&] { return engine_->averagePower() > 0.5; }));
  EXPECT_GT(engine_->displayLevel(), 0.5);
  for (int round = 0; round < 5 && engine_->state().is(Kind::recording); ++round) {
    clock_.advance(5s);
    stream->deliverSilence(1.0);
    runUntil([&] { return !engine_->state().is(Kind::recording); }, 3000);
  }
  ASSERT_FALSE(engine_->state().is(Kind::recording));
  // No model here: the finish ends in the error that keeps the audio.
  ASSERT_TRUE(runUntil([&] { return settled(); }));
  EXPECT_TRUE(engine_->state().is(Kind::error));
  EXPECT_EQ(audioFiles().size(), 1u);
}

TEST_F(DictationManagerTest, WhereKeysCannotBeSentTheTextWaitsOnTheClipboard) {
  make(false, false);
  EXPECT_EQ(
      engine_->unavailableFeatures(),
      "Global shortcuts need an X11 display (XWayland): use the dictation overlay to start and stop. "
      "Automatic paste needs an X11 display (XWayland): dictated text stays on the clipboard for you to "
      "paste.");
  EXPECT_EQ(engine_->property("unavailableFeatures").toString().toStdString(),
            engine_->unavailableFeatures());
  engine_->pasteLastText();
  EXPECT_EQ(notes_, (Notes{{"No dictation text yet", "Record a dictation first."}}));
  notes_.clear();
  download();
  record();
  engine_->handleHotkeyPressed();
  ASSERT_TRUE(runUntil([&] { return settled(); }, 60000));
  EXPECT_EQ(engine_->state(), DictationState::idle());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Let us look at the roadmap.");
  EXPECT_EQ(notes_, (Notes{{"Dictation copied",
                            "Enable Accessibility for Murmelvane to paste automatically. Your text is on the "
                            "clipboard."}}));
}

}  // namespace
}  // namespace murmelvane::app
