// label: integration
// The Dictation page's model: its texts as tables over what the engine and the Whisper service
// publish (subtitle, fallback model, requirement, status line, buttons per state), then the page
// over the real dictation engine, Whisper service, shortcut watcher and permissions (the sound
// server is the test's fake capture backend): the silence timeout raised on show, mode texts, the
// shortcut's Reset rule and values out of range, the capture from key press to stored shortcut with
// the paused shortcuts, a refused shortcut's message, and the requirement rows.
// First: Qt's `emit` keyword would hide the fake backend's method of that name.
#include "support/FakeCaptureBackend.h"

#include "app/settings/DictationSettingsModel.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <limits>
#include <set>
#include <string>

#include "app/dictation/DictationManager.h"
#include "app/dictation/HotkeyManager.h"
#include "app/permissions/PermissionsManager.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "app/transcription/WhisperService.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/TempDir.h"
#include "platform/Text.h"
#include "platform/input/SyntheticKeys.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using Kind = DictationState::Kind;
using Shortcut = KeyboardShortcutConfiguration;
using murmelvane::testing::runUntil;

// The X server's modifier state bits (the protocol's, spelled out so no X header's macros leak in).
constexpr unsigned int xShift = 1 << 0, xLock = 1 << 1, xControl = 1 << 2, xAlt = 1 << 3, xNumLock = 1 << 4,
                       xSuper = 1 << 6;

const std::string large = "openai_whisper-large-v3-v20240930";
const std::string small = "openai_whisper-small";
const std::string base = "openai_whisper-base";

DictationPageFacts facts(std::string setting, std::string recording, std::string resolved,
                         std::set<std::string> downloaded) {
  DictationPageFacts facts;
  facts.dictationModelSetting = setting;
  facts.recordingModel = recording;
  facts.preferred = platform::Text::trim(setting).empty() ? recording : platform::Text::trim(setting);
  facts.resolved = resolved;
  facts.downloaded = std::move(downloaded);
  facts.shortcutText = "Alt+D";
  return facts;
}

TEST(DictationPageTextsTest, TheModelSubtitleAndWarningNameTheModelsInUse) {
  const std::string largeName = WhisperModelVariant::displayNameFor(large);
  const std::string smallName = WhisperModelVariant::displayNameFor(small);
  ASSERT_NE(largeName, large);
  struct Case {
    const char* name;
    DictationPageFacts facts;
    std::string subtitle;
    bool warns;
    std::string warning;
  };
  const std::vector<Case> cases{
      {"follows, setting missing", facts("", small, small, {small}), "Currently follows Recording: " + smallName + ".",
       false, ""},
      {"follows, only white space", facts(" \n\t", small, small, {}), "Currently follows Recording: " + smallName + ".",
       true, smallName + " is not downloaded. Download it in Recording before using dictation with this model."},
      {"own model downloaded", facts(large, small, large, {large, small}),
       "Dictation uses " + largeName + " even if Recording uses another model.", false, ""},
      {"fallback", facts(large, small, small, {small}),
       largeName + " is not downloaded yet. Dictation can fall back to " + smallName + ".", true,
       largeName + " is not downloaded. Dictation will use " + smallName + " until you download it."},
      {"nothing downloaded", facts(large, small, large, {}),
       largeName + " is selected for dictation but not downloaded yet.", true,
       largeName + " is not downloaded. Download it in Recording before using dictation with this model."},
      // An id outside the catalogue is its own name.
      {"own id", facts("my-model", small, small, {small}),
       "my-model is not downloaded yet. Dictation can fall back to " + smallName + ".", true,
       "my-model is not downloaded. Dictation will use " + smallName + " until you download it."},
      {"recording model outside the catalogue", facts("", "lab-model", "lab-model", {}),
       "Currently follows Recording: lab-model.", true,
       "lab-model is not downloaded. Download it in Recording before using dictation with this model."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DictationPageTexts::dictationModelSubtitle(c.facts), c.subtitle);
    EXPECT_EQ(!c.facts.isDownloaded(c.facts.preferred), c.warns);
    if (c.warns) {
      EXPECT_EQ(DictationPageTexts::missingModelWarning(c.facts), c.warning);
    }
  }
}

TEST(DictationPageTextsTest, TheWhisperRequirementAndTheStatusLine) {
  const std::string smallName = WhisperModelVariant::displayNameFor(small);
  const std::string baseName = WhisperModelVariant::displayNameFor(base);
  auto loading = facts(small, small, small, {small});
  loading.loadingModelId = small;
  auto loaded = facts(small, small, small, {small});
  loaded.dictationModelLoaded = true;
  loaded.loadedModelId = base;
  auto loadedWithoutId = loaded;
  loadedWithoutId.loadedModelId.reset();
  const auto waiting = facts(small, small, small, {small});
  const auto missing = facts(small, small, small, {});
  auto otherLoading = facts(small, small, small, {small});
  otherLoading.loadingModelId = base;  // another model loads: the dictation one is not under way
  const std::string usage = DictationShortcutModes::usageText(DictationShortcutMode::hybrid, "Alt+D");
  struct Case {
    const char* name;
    DictationPageFacts facts;
    std::string requirement;
    std::string status;
    bool canLoad;
  };
  const std::vector<Case> cases{
      {"loading", loading, "Loading " + smallName + " for faster dictation",
       "Loading Whisper in the background. Dictation will paste faster after it finishes.", false},
      {"loaded", loaded, "Loaded: " + baseName, usage, false},
      {"loaded, id unknown", loadedWithoutId, "Loaded: " + smallName, usage, false},
      {"downloaded, not loaded", waiting, smallName + " downloaded, not loaded yet",
       "Whisper is downloaded but not loaded yet. First paste can wait on model loading; Load Whisper warms it up "
       "now.",
       true},
      {"another model loading", otherLoading, smallName + " downloaded, not loaded yet",
       "Whisper is downloaded but not loaded yet. First paste can wait on model loading; Load Whisper warms it up "
       "now.",
       false},
      {"nothing downloaded", missing, "Download a Whisper model first", usage, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DictationPageTexts::whisperRequirementDetail(c.facts), c.requirement);
    EXPECT_EQ(DictationPageTexts::statusDetail(c.facts), c.status);
    EXPECT_EQ(c.facts.canLoadWhisperNow(), c.canLoad);
  }

  // Outside idle the engine's own line, except while recording: the stop hint of the mode.
  auto recording = waiting;
  recording.state = Kind::recording;
  recording.mode = DictationShortcutMode::toggle;
  EXPECT_EQ(DictationPageTexts::statusDetail(recording), "Press Alt+D again to stop and paste.");
  auto failed = waiting;
  failed.state = Kind::error;
  failed.engineDetail = "The microphone is gone.";
  EXPECT_EQ(DictationPageTexts::statusDetail(failed), "The microphone is gone.");
}

TEST(DictationPageTextsTest, ThePrimaryButtonCancelsWorkAndTogglesOtherwise) {
  struct Case {
    Kind state;
    const char* title;
    bool cancels;
    const char* symbol;
    const char* color;
  };
  const Case cases[] = {
      {Kind::idle, "Start Dictation", false, "mic", "accent"},
      {Kind::recording, "Stop and Paste", false, "mic.fill", "red"},
      {Kind::loadingModel, "Cancel", true, "square.stack.3d.up", "orange"},
      {Kind::transcribing, "Cancel", true, "waveform.badge.magnifyingglass", "orange"},
      {Kind::pasting, "Cancel", true, "text.cursor", "orange"},
      {Kind::error, "Start Dictation", false, "exclamationmark.triangle.fill", "red"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(DictationPageTexts::primaryButtonTitle(c.state), c.title);
    EXPECT_EQ(DictationPageTexts::primaryButtonCancels(c.state), c.cancels);
    EXPECT_EQ(DictationPageTexts::stateSymbol(c.state), c.symbol);
    EXPECT_EQ(DictationPageTexts::stateColor(c.state), c.color);
  }
}

class DictationSettingsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    murmelvane::testing::qtApplication();
    backend_->setDevices({murmelvane::testing::FakeCaptureBackend::device("mic", 1, "Desk microphone")});
    backend_->setDefaultInput("mic");
    WhisperService::Dependencies w;
    w.preferences = &preferences_;
    w.dataDirectory = [this] { return data_.path(); };
    w.hubBaseURL = "http://127.0.0.1:9/";
    w.glossaryTerms = [] { return std::vector<std::string>{}; };
    w.tasks = tasks_;
    whisperService_ = std::make_unique<WhisperService>(w);
    whisper_ = std::make_unique<WhisperServiceModel>(*whisperService_);
    DictationManager::Dependencies d;
    d.preferences = &preferences_;
    d.whisper = whisper_.get();
    d.recorder.backend = backend_;
    d.recorder.folder = [this] { return data_.path() / "dictation"; };
    d.keys = &keys_;
    d.isMeetingRecordingIdle = [] { return true; };
    d.openRecordingSettings = [this] { ++recordingSettingsOpened_; };
    d.tasks = tasks_;
    dictation_ = std::make_unique<DictationManager>(d);
    PermissionsManager::Environment environment;
    environment.microphone = [this] { return microphone_; };
    environment.openSettingsPanel = [this](const std::string& panel) {
      panels_.push_back(panel);
      return true;
    };
    environment.tasks = tasks_;
    permissions_ = std::make_unique<PermissionsManager>(environment);
  }
  void make() {
    DictationSettingsModel::Dependencies dependencies;
    dependencies.preferences = &preferences_;
    dependencies.preferencesModel = &preferencesModel_;
    dependencies.dictation = dictation_.get();
    dependencies.whisper = whisper_.get();
    dependencies.permissions = permissions_.get();
    dependencies.hotkeys = &hotkeys_;
    dependencies.openRecordingSettings = [this] { ++recordingSettingsOpened_; };
    dependencies.bell = [this] { ++bells_; };
    model_ = std::make_unique<DictationSettingsModel>(dependencies);
  }
  // A key press as the X server delivers it to the capture item.
  bool press(unsigned long symbol, unsigned int state) {
    return model_->capture()->handleKeyPress({symbol, state, 0, 0, {}});
  }

  platform::TempDir data_;
  platform::TempDir settings_;
  platform::Preferences preferences_{platform::Preferences::appDomain, settings_.path()};
  PreferencesModel preferencesModel_{preferences_};
  HotkeyManager hotkeys_{preferences_};
  std::shared_ptr<murmelvane::testing::FakeCaptureBackend> backend_ =
      std::make_shared<murmelvane::testing::FakeCaptureBackend>();
  platform::FakeSyntheticKeys keys_;
  // The services' work ends before what it reads goes.
  platform::TaskRoot tasks_;
  std::unique_ptr<WhisperService> whisperService_;
  std::unique_ptr<WhisperServiceModel> whisper_;
  std::unique_ptr<DictationManager> dictation_;
  MicrophonePermissionPort::Status microphone_ = MicrophonePermissionPort::Status::authorized;
  std::vector<std::string> panels_;
  std::unique_ptr<PermissionsManager> permissions_;
  std::unique_ptr<DictationSettingsModel> model_;
  int recordingSettingsOpened_ = 0;
  int bells_ = 0;
};

TEST_F(DictationSettingsModelTest, ShowingThePageRaisesAShortSilenceTimeoutOnly) {
  const std::vector<std::pair<double, double>> rows{{2.5, 3.0}, {3.0, 3.0}, {7.75, 7.75}};
  for (const auto& [stored, shown] : rows) {
    SCOPED_TRACE(stored);
    preferences_.set(DictationManager::silenceTimeoutKey, stored);
    make();
    model_->pageShown();
    EXPECT_EQ(preferences_.doubleValue(DictationManager::silenceTimeoutKey), shown);
    EXPECT_EQ(model_->silenceTimeout(), shown);
  }
  EXPECT_EQ(model_->silenceTimeoutText(), "7.8s");
  model_->setSilenceTimeout(20);
  EXPECT_EQ(preferences_.doubleValue(DictationManager::silenceTimeoutKey), 8.0);
  model_->setSilenceTimeout(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(preferences_.doubleValue(DictationManager::silenceTimeoutKey), 8.0);
}

TEST_F(DictationSettingsModelTest, RestoreDelayShowsWhatThePasterUses) {
  make();
  EXPECT_EQ(model_->restoreDelayText(), "0.60s");
  preferences_.set(DictationManager::restoreDelayKey, 0.1);
  EXPECT_EQ(model_->restoreDelayText(), "0.45s");
  model_->setRestoreDelay(std::numeric_limits<double>::infinity());
  EXPECT_EQ(preferences_.doubleValue(DictationManager::restoreDelayKey), 0.1) << "no number of seconds: not stored";
  model_->setRestoreDelay(1.25);
  EXPECT_EQ(model_->restoreDelay(), 1.25);
  model_->setRestoreDelay(9);
  EXPECT_EQ(model_->restoreDelayText(), "2.00s");
}

TEST_F(DictationSettingsModelTest, AnUnknownModeReadsAsHybrid) {
  make();
  preferences_.set(DictationManager::shortcutModeKey, std::string("sometimes"));
  EXPECT_EQ(model_->usageText().toStdString(), DictationShortcutModes::usageText(DictationShortcutMode::hybrid, "Alt+D"));
  EXPECT_EQ(model_->shortcutModeIndex(), 2);
  ASSERT_TRUE(model_->setProperty("shortcutMode", "hold"));
  EXPECT_EQ(model_->usageText().toStdString(), "Hold Alt+D while speaking. Release it to transcribe locally and paste.");
  model_->setShortcutMode("never");
  EXPECT_EQ(preferences_.stringValue(DictationManager::shortcutModeKey), "hold");
}

TEST_F(DictationSettingsModelTest, ResetIsOfferedUnlessTheShortcutIsTheDefault) {
  make();
  struct Case {
    std::int64_t code;
    std::int64_t modifiers;
    std::string label;
    bool isDefault;
    std::string text;
  };
  const std::int64_t alt = static_cast<std::int64_t>(Shortcut::optionFlag);
  const std::int64_t control = static_cast<std::int64_t>(Shortcut::controlFlag);
  const std::vector<Case> cases{
      {2, alt, "D", true, "Alt+D"},
      {2, alt | control, "D", false, "Ctrl+Alt+D"},
      {14, alt, "E", false, "Alt+E"},
      // Other modifier bits are ignored for the text and for the Reset rule.
      {2, alt | (1 << 16) | (1LL << 23), "D", true, "Alt+D"},
      {-4, -1, "A", false, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    preferences_.set(Shortcut::keyCodeKey, c.code);
    preferences_.set(Shortcut::modifiersKey, c.modifiers);
    preferences_.set(Shortcut::keyLabelKey, c.label);
    EXPECT_EQ(model_->isDefaultShortcut(), c.isDefault);
    EXPECT_EQ(model_->shortcutText().toStdString(), c.text);
  }
  EXPECT_EQ(model_->currentShortcut().keyCode, 0) << "a negative key code counts as 0";
  // A key code past 65535 is clamped before it is used.
  preferences_.set(Shortcut::keyCodeKey, std::int64_t{70000});
  EXPECT_EQ(model_->currentShortcut().keyCode, 65535);

  model_->resetShortcut();
  EXPECT_EQ(preferences_.integerValue(Shortcut::keyCodeKey), 2);
  EXPECT_EQ(preferences_.integerValue(Shortcut::modifiersKey), 524288);
  EXPECT_EQ(preferences_.stringValue(Shortcut::keyLabelKey), "D");
  EXPECT_TRUE(model_->isDefaultShortcut());
}

TEST_F(DictationSettingsModelTest, ACapturedShortcutIsStoredAndTheShortcutsComeBack) {
  make();
  preferences_.set(Shortcut::keyCodeKey, std::int64_t{14});
  preferences_.set(Shortcut::modifiersKey, static_cast<std::int64_t>(Shortcut::optionFlag));
  preferences_.set(Shortcut::keyLabelKey, std::string("E"));
  ASSERT_TRUE(hotkeys_.isHotkeyEnabled());
  model_->changeShortcut();
  EXPECT_TRUE(model_->isCapturingShortcut());
  EXPECT_FALSE(hotkeys_.isHotkeyEnabled()) << "paused while the person types";
  EXPECT_EQ(model_->captureLine(), DictationSettingsModel::captureHint);
  EXPECT_FALSE(model_->captureLineIsError());

  // Alt alone held, then D with Alt (Caps Lock on as well): the default shortcut.
  EXPECT_TRUE(press(XK_Alt_L, 0));
  EXPECT_TRUE(model_->isCapturingShortcut());
  EXPECT_TRUE(press(XK_d, xAlt | xLock));
  EXPECT_FALSE(model_->isCapturingShortcut());
  EXPECT_EQ(preferences_.integerValue(Shortcut::keyCodeKey), 2);
  EXPECT_EQ(preferences_.integerValue(Shortcut::modifiersKey), static_cast<std::int64_t>(Shortcut::optionFlag));
  EXPECT_EQ(model_->shortcutText(), "Alt+D");
  EXPECT_TRUE(hotkeys_.isHotkeyEnabled());
  EXPECT_EQ(bells_, 0);
  EXPECT_EQ(model_->captureLine(), "");
}

TEST_F(DictationSettingsModelTest, ARefusedShortcutShowsItsMessageWhileTheCaptureGoesOn) {
  make();
  model_->changeShortcut();
  // A bare letter makes no shortcut: the bell, and the capture stays.
  EXPECT_TRUE(press(XK_k, 0));
  EXPECT_EQ(bells_, 1);
  EXPECT_TRUE(model_->isCapturingShortcut());
  // Shift alone is not enough: refused with its reason in place of the hint.
  EXPECT_TRUE(press(XK_K, xShift));
  EXPECT_TRUE(model_->isCapturingShortcut());
  EXPECT_EQ(model_->captureLine(), "Use at least Ctrl, Alt, or Super plus a key.");
  EXPECT_TRUE(model_->captureLineIsError());
  // The record shortcut is taken.
  EXPECT_TRUE(press(XK_r, xControl | xAlt));
  EXPECT_EQ(model_->captureLine(), "That shortcut is already used for Record.");
  EXPECT_TRUE(Shortcut::stored(preferences_) == Shortcut::defaultShortcut()) << "nothing refused is stored";

  // Escape ends the capture, clears the message and leaves the shortcut as it was.
  EXPECT_TRUE(press(XK_Escape, 0));
  EXPECT_FALSE(model_->isCapturingShortcut());
  EXPECT_EQ(model_->captureLine(), "");
  EXPECT_FALSE(model_->shortcutError().has_value());
  EXPECT_TRUE(Shortcut::stored(preferences_) == Shortcut::defaultShortcut());
  EXPECT_TRUE(hotkeys_.isHotkeyEnabled());
  EXPECT_FALSE(press(XK_d, xAlt)) << "keys are not taken outside a capture";
}

TEST_F(DictationSettingsModelTest, WhileDictationIsOffNoCaptureStartsAndAPressInProgressIsForgotten) {
  make();
  hotkeys_.handleDictationKeyDown(Shortcut::defaultShortcut());
  ASSERT_TRUE(hotkeys_.hasDictationPress());
  ASSERT_TRUE(model_->setProperty("dictationEnabled", false));
  EXPECT_FALSE(hotkeys_.hasDictationPress());
  EXPECT_EQ(preferences_.boolValue(DictationManager::enabledKey), false);
  model_->changeShortcut();
  EXPECT_FALSE(model_->isCapturingShortcut());
  // Reset stays usable.
  preferences_.set(Shortcut::keyLabelKey, std::string("X"));
  model_->resetShortcut();
  EXPECT_TRUE(model_->isDefaultShortcut());
}

TEST_F(DictationSettingsModelTest, TheRequirementRowsAndTheirButtons) {
  make();
  permissions_->checkMicrophonePermission();
  ASSERT_TRUE(runUntil([&] { return permissions_->microphone() == PermissionStatus::granted; }));
  EXPECT_EQ(model_->microphoneDetail(), "Granted");
  EXPECT_EQ(model_->microphoneColor(), "green");
  EXPECT_FALSE(model_->showsMicrophoneOpen());
  microphone_ = MicrophonePermissionPort::Status::denied;
  QSignalSpy changed(model_.get(), &DictationSettingsModel::microphoneStatusChanged);
  permissions_->checkMicrophonePermission();
  ASSERT_TRUE(runUntil([&] { return permissions_->microphone() == PermissionStatus::denied; }));
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(model_->microphoneDetail(), "Denied");
  EXPECT_EQ(model_->microphoneColor(), "red");
  ASSERT_TRUE(model_->showsMicrophoneOpen());
  model_->openMicrophoneSettings();
  EXPECT_EQ(panels_, std::vector<std::string>{"sound"});

  // Keys can be sent: automatic paste is ready.
  EXPECT_EQ(model_->pasteDetail(), "Auto-paste ready");
  EXPECT_EQ(model_->pasteColor(), "green");

  // No model downloaded: a red dot and the way to Recording.
  EXPECT_EQ(model_->whisperDetail(), "Download a Whisper model first");
  EXPECT_EQ(model_->whisperColor(), "red");
  EXPECT_EQ(model_->whisperButton(), "Open Recording");
  EXPECT_TRUE(model_->showsMissingModelWarning());
  model_->openRecording();
  EXPECT_EQ(recordingSettingsOpened_, 1);
}

TEST_F(DictationSettingsModelTest, WithoutADisplayForKeysThePasteRowSaysWhy) {
  DictationManager::Dependencies d;
  d.preferences = &preferences_;
  d.whisper = whisper_.get();
  d.recorder.backend = backend_;
  d.keys = nullptr;
  d.globalShortcutsAvailable = false;
  d.tasks = tasks_;
  dictation_ = std::make_unique<DictationManager>(d);
  make();
  EXPECT_NE(model_->pasteDetail().toStdString().find("Automatic paste needs an X11 display"), std::string::npos);
  EXPECT_EQ(model_->pasteColor(), "red");
}

TEST_F(DictationSettingsModelTest, ThePickerListsTheCatalogueAfterTheRecordingModel) {
  make();
  preferences_.set(DictationManager::recordingModelKey, small);
  const auto choices = model_->modelChoices();
  ASSERT_EQ(choices.size(), static_cast<qsizetype>(WhisperModelVariant::catalogue().size() + 2));
  EXPECT_EQ(choices[0].toMap()["title"].toString().toStdString(),
            "Use Recording model (" + WhisperModelVariant::displayNameFor(small) + ")");
  EXPECT_EQ(choices[0].toMap()["value"], "");
  EXPECT_TRUE(choices[1].toMap()["divider"].toBool());
  const auto& first = WhisperModelVariant::catalogue().front();
  EXPECT_EQ(choices[2].toMap()["title"].toString().toStdString(), first.displayName + " - not downloaded");
  EXPECT_EQ(model_->modelChoiceIndex(), 0);
  model_->setDictationModel(QString::fromStdString(first.id));
  EXPECT_EQ(model_->modelChoiceIndex(), 2);
  model_->setDictationModel("lab-model");
  EXPECT_EQ(model_->modelChoiceIndex(), -1);
  EXPECT_NE(model_->dictationModelSubtitle().toStdString().find("lab-model"), std::string::npos);
}

// A change announces only the properties whose values it changed, a group's signal once however
// many of its properties moved; a change that moves no value announces nothing. Each change runs the
// announcements it posts, so a preference written elsewhere is told as one written by the page.
TEST_F(DictationSettingsModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  make();
  permissions_->checkMicrophonePermission();
  ASSERT_TRUE(runUntil([&] { return permissions_->microphone() == PermissionStatus::granted; }));
  murmelvane::testing::processPosted();
  murmelvane::testing::NotifySpy spy(*model_, DictationSettingsModel::staticMetaObject);

  const std::set<std::string> shortcutMoved = {"shortcutTextChanged", "isDefaultShortcutChanged", "usageTextChanged",
                                               "statusDetailChanged"};
  // In order, each from where the one before left the page.
  const murmelvane::testing::AnnouncedStep cases[] = {
      {"the restore delay it already reads", [&] { model_->setRestoreDelay(0.6); }, {}},
      {"the restore delay", [&] { model_->setRestoreDelay(1.25); }, {"restoreDelayChanged"}},
      {"a delay past the slider's top", [&] { model_->setRestoreDelay(9); }, {"restoreDelayChanged"}},
      {"another delay past the top", [&] { model_->setRestoreDelay(20); }, {}},
      {"the silence timeout", [&] { model_->setSilenceTimeout(6); }, {"silenceTimeoutChanged"}},
      {"return after the paste", [&] { model_->setPressReturnAfterPaste(true); }, {"pressReturnAfterPasteChanged"}},
      {"the audio kept as it was", [&] { model_->setKeepAudio(false); }, {}},
      {"the hold mode", [&] { model_->setShortcutMode("hold"); },
       {"shortcutModeChanged", "usageTextChanged", "statusDetailChanged"}},
      {"a mode there is none of", [&] { model_->setShortcutMode("never"); }, {}},
      {"a key written elsewhere",
       [&] {
         preferences_.set(Shortcut::keyCodeKey, std::int64_t{14});
         preferences_.set(Shortcut::keyLabelKey, std::string("E"));
       },
       shortcutMoved},
      {"the shortcut reset", [&] { model_->resetShortcut(); }, shortcutMoved},
      {"the capture begun", [&] { model_->changeShortcut(); }, {"isCapturingShortcutChanged", "captureLineChanged"}},
      {"a refused shortcut", [&] { press(XK_K, xShift); }, {"captureLineChanged", "captureLineIsErrorChanged"}},
      {"a shortcut refused for the same reason", [&] { press(XK_J, xShift); }, {}},
      {"the capture ended", [&] { press(XK_Escape, 0); },
       {"isCapturingShortcutChanged", "captureLineChanged", "captureLineIsErrorChanged"}},
      {"a model of dictation's own", [&] { model_->setDictationModel(QString::fromStdString(small)); },
       {"dictationModelChanged", "dictationModelSubtitleChanged", "missingModelWarningChanged"}},
      {"Recording's model while dictation has its own",
       [&] { preferences_.set(DictationManager::recordingModelKey, base); }, {"modelChoicesChanged"}},
      {"a preference of another page", [&] { preferences_.set(std::string("anonymous_telemetry_enabled"), true); },
       {}},
      {"the microphone denied",
       [&] {
         microphone_ = MicrophonePermissionPort::Status::denied;
         permissions_->checkMicrophonePermission();
         ASSERT_TRUE(runUntil([&] { return permissions_->microphone() == PermissionStatus::denied; }));
       },
       {"microphoneStatusChanged"}},
      {"the microphone asked again", [&] { permissions_->checkMicrophonePermission(); }, {}},
      {"dictation switched off", [&] { model_->setDictationEnabled(false); }, {"dictationEnabledChanged"}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // A reset writes the key, its modifiers and its label, each announced: every property it moved is
  // told once, and a group's signal once for the value and its text.
  preferences_.set(Shortcut::keyCodeKey, std::int64_t{14});
  preferences_.set(Shortcut::keyLabelKey, std::string("E"));
  murmelvane::testing::processPosted();
  spy.during([&] {
    model_->resetShortcut();
    model_->setSilenceTimeout(7);
    murmelvane::testing::processPosted();
  });
  for (const std::string& signal : shortcutMoved) EXPECT_EQ(spy.count(signal), 1) << signal;
  EXPECT_EQ(spy.count("silenceTimeoutChanged"), 1);
}

TEST_F(DictationSettingsModelTest, ThePrimaryButtonDrivesADictationOfTheRealEngine) {
  make();
  EXPECT_EQ(model_->primaryButtonTitle(), "Start Dictation");
  EXPECT_FALSE(model_->showsLevel());
  model_->primaryAction();
  // The test's microphone opens: the engine records, and the page offers to stop.
  ASSERT_TRUE(runUntil([&] { return dictation_->state().is(Kind::recording); }));
  EXPECT_EQ(model_->state(), "recording");
  EXPECT_EQ(model_->primaryButtonTitle(), "Stop and Paste");
  EXPECT_EQ(model_->stateSymbol(), "mic.fill");
  EXPECT_TRUE(model_->showsLevel());
  EXPECT_EQ(model_->statusDetail().toStdString(),
            DictationShortcutModes::stopHint(DictationShortcutMode::hybrid, "Alt+D"));
  dictation_->cancel();
  ASSERT_TRUE(runUntil([&] { return dictation_->state().is(Kind::idle); }));
  EXPECT_EQ(model_->primaryButtonTitle(), "Start Dictation");
}

TEST(ShortcutCaptureModelTest, KeyPressesBecomeShortcutsInTheStoredEncoding) {
  struct Case {
    const char* name;
    CapturedKeyPress press;
    std::optional<std::pair<std::uint16_t, std::uint64_t>> stored;
  };
  const std::vector<Case> cases{
      {"Alt+D", {XK_d, xAlt, 0, 0, {}}, std::pair{std::uint16_t{2}, Shortcut::optionFlag}},
      {"Shift+Ctrl+D reported as capital", {XK_D, xShift | xControl, 0, 0, {}},
       std::pair{std::uint16_t{2}, Shortcut::shiftFlag | Shortcut::controlFlag}},
      {"Shift+Super+1 reported as !", {XK_exclam, xShift | xSuper, 0, 0, {}},
       std::pair{std::uint16_t{18}, Shortcut::shiftFlag | Shortcut::commandFlag}},
      {"Num Lock ignored", {XK_F5, xNumLock | xControl, 0, 0, {}}, std::pair{std::uint16_t{96}, Shortcut::controlFlag}},
      {"a key without a stored code", {XK_Print, xControl, 0, 0, {}}, std::nullopt},
      // No window system data (offscreen): letters by Qt's key.
      {"Qt's Alt+D", {0, 0, Qt::Key_D, Qt::AltModifier, {}}, std::pair{std::uint16_t{2}, Shortcut::optionFlag}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = ShortcutCaptureModel::storedEvent(c.press);
    ASSERT_EQ(event.has_value(), c.stored.has_value());
    if (!event) continue;
    EXPECT_EQ(event->keyCode, c.stored->first);
    EXPECT_EQ(event->modifierFlags, c.stored->second);
  }
  EXPECT_TRUE(ShortcutCaptureModel::isEscape({XK_Escape, 0, 0, 0, {}}));
  EXPECT_TRUE(ShortcutCaptureModel::isEscape({0, 0, Qt::Key_Escape, 0, {}}));
}

TEST(ShortcutCaptureModelTest, TheShortcutsArePausedOnlyWhenTheCaptureTurnedThemOff) {
  murmelvane::testing::qtApplication();
  platform::TempDir folder;
  platform::Preferences preferences(platform::Preferences::appDomain, folder.path());
  HotkeyManager hotkeys(preferences);
  std::vector<Shortcut> captured;
  int cancelled = 0;
  {
    ShortcutCaptureModel capture(&hotkeys, [] {});
    QObject::connect(&capture, &ShortcutCaptureModel::captured, [&](const Shortcut& s) { captured.push_back(s); });
    QObject::connect(&capture, &ShortcutCaptureModel::cancelled, [&] { ++cancelled; });
    EXPECT_FALSE(capture.handleKeyPress({XK_d, xAlt, 0, 0, {}}));
    capture.setCapturing(true);
    EXPECT_FALSE(hotkeys.isHotkeyEnabled());
    EXPECT_TRUE(capture.handleKeyPress({XK_Escape, 0, 0, 0, {}}));
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(capture.handleKeyPress({XK_d, xAlt, 0, 0, {}}));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], Shortcut::defaultShortcut());
    capture.setCapturing(false);
    EXPECT_TRUE(hotkeys.isHotkeyEnabled());

    // Already off before the capture: they stay off after it.
    hotkeys.setHotkeyEnabled(false);
    capture.setCapturing(true);
    capture.setCapturing(false);
    EXPECT_FALSE(hotkeys.isHotkeyEnabled());
    hotkeys.setHotkeyEnabled(true);
    // Gone in the middle of a capture: they come back.
    capture.setCapturing(true);
    EXPECT_FALSE(hotkeys.isHotkeyEnabled());
  }
  EXPECT_TRUE(hotkeys.isHotkeyEnabled());
}

}  // namespace
}  // namespace murmelvane::app
