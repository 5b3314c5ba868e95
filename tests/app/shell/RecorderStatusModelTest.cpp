// label: ui
// The recorder column's rules over scripted inputs: the microphone controls (no device, a
// disconnected choice, a mute outside a recording, the buttons' texts), the next recording's mode
// row, language and folder cards, the alarm row that beats the warning row, the meter and outline
// tints, the elapsed time, the processing card with its two-step discard, the last result and
// where "Show in Files" goes, the footer, and the clock that stands still while nothing runs.
#include "app/shell/RecorderStatusModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/support/QtTestLoop.h"
#include "support/TestEnvironment.h"
#include "support/ui/FakeRecorderStatusModel.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Model = RecorderStatusModel;
using testing::FakeRecorderStatusModel;

QVariantMap statusActivity(const QString& id, double startedAgo, QVariant estimate = {}, int samples = 0,
                           double stageAgo = -1) {
  QVariantMap activity{{"id", id}, {"title", "Meeting " + id.mid(1)}, {"status", "Transcribing..."},
                       {"startedAgo", startedAgo}, {"estimate", estimate}, {"samples", samples}};
  if (stageAgo >= 0) activity["stageAgo"] = stageAgo;
  return activity;
}

TEST(RecorderStatusModelTest, MicrophoneControls) {
  testing::qtApplication();
  FakeRecorderStatusModel model;

  // No device at all, following the system default, not recording.
  EXPECT_EQ(model.microphoneSelectionText(), "No microphone");
  EXPECT_EQ(model.microphoneWarning(), "No microphone connected");
  EXPECT_EQ(model.microphoneHelp(), "No microphone connected. You can change the microphone before or during a recording.");
  ASSERT_EQ(model.microphoneChoices().size(), 1);
  EXPECT_EQ(model.microphoneChoices()[0].toMap()["title"], "System Default");
  EXPECT_TRUE(model.microphoneChoices()[0].toMap()["checked"].toBool());

  // Devices, the default one named.
  model.set({{"devices", QStringList{"Headset", "Built-in"}}, {"defaultDevice", "Built-in"}});
  EXPECT_EQ(model.microphoneSelectionText(), "Built-in");
  EXPECT_EQ(model.microphoneWarning(), "");
  EXPECT_EQ(model.microphoneHelp(), "Built-in. You can change the microphone before or during a recording.");
  const QVariantList choices = model.microphoneChoices();
  ASSERT_EQ(choices.size(), 3);
  EXPECT_EQ(choices[0].toMap()["title"], "System Default \u2014 Built-in");
  EXPECT_EQ(choices[1].toMap()["value"], "Headset");
  EXPECT_EQ(choices[2].toMap()["title"], "Built-in");

  // The chosen microphone is unplugged: the stale choice stays shown, disabled.
  model.set({{"devices", QStringList{"Built-in"}}, {"selection", "USB Mic"}, {"missing", true}});
  EXPECT_EQ(model.microphoneSelectionText(), "Disconnected microphone");
  EXPECT_EQ(model.microphoneWarning(), "Choose a connected microphone");
  EXPECT_EQ(model.microphoneHelp(), "The selected microphone is disconnected. Choose an available input.");
  const QVariantMap stale = model.microphoneChoices().back().toMap();
  EXPECT_EQ(stale["title"], "Selected microphone disconnected");
  EXPECT_EQ(stale["value"], "USB Mic");
  EXPECT_TRUE(stale["checked"].toBool());
  EXPECT_FALSE(stale["enabled"].toBool());
  // With an explicit choice and no device listed at all.
  model.set({{"devices", QStringList{}}});
  EXPECT_EQ(model.microphoneSelectionText(), "Disconnected microphone");
  EXPECT_EQ(model.microphoneWarning(), "No microphone connected");

  // Muted while idle: never shown as muted, and the buttons are off.
  model.set({{"missing", false}, {"selection", Model::systemDefaultMicrophone}, {"muted", true}});
  EXPECT_FALSE(model.showsMutedMicrophone());
  EXPECT_EQ(model.microphoneStatusText(), "Microphone");
  EXPECT_EQ(model.muteTitle(), "Mute");
  EXPECT_FALSE(model.recordingButtonsEnabled());
  EXPECT_EQ(model.muteHelp(), "Start a recording to mute the microphone.");
  EXPECT_EQ(model.pauseHelp(), "Start a recording to pause it.");

  // While recording the captured microphone is named, and the mute shows.
  model.set({{"state", "recording"}, {"microphone", "Fallback Mic"}});
  EXPECT_EQ(model.microphoneSelectionText(), "Fallback Mic");
  EXPECT_TRUE(model.showsMutedMicrophone());
  EXPECT_EQ(model.microphoneStatusText(), "Microphone muted");
  EXPECT_EQ(model.microphoneStatusSymbol(), "mic.slash.fill");
  EXPECT_EQ(model.muteTitle(), "Unmute");
  EXPECT_EQ(model.muteSymbol(), "mic.fill");
  EXPECT_EQ(model.muteHelp(), "Unmute the microphone in Murmelvane. System audio is unaffected.");
  EXPECT_EQ(model.muteAccessibleName(), "Unmute microphone");
  EXPECT_EQ(model.muteAccessibleValue(), "Muted");
  model.toggleMute();
  EXPECT_EQ(model.actions().back(), "mute:0");
  EXPECT_EQ(model.muteAccessibleValue(), "Not muted");
  EXPECT_EQ(model.pauseTitle(), "Pause");
  EXPECT_EQ(model.pauseHelp(), "Pause the entire recording.");

  // Paused: the pause button resumes.
  model.set({{"state", "paused"}});
  EXPECT_EQ(model.pauseTitle(), "Resume");
  EXPECT_EQ(model.pauseSymbol(), "play.fill");
  EXPECT_EQ(model.pauseHelp(), "Resume the entire recording.");
  EXPECT_EQ(model.pauseAccessibleName(), "Resume recording");
  model.togglePause();
  model.selectMicrophone("Headset");
  EXPECT_EQ(model.actions().mid(model.actions().size() - 2), (QStringList{"pause", "microphone:Headset"}));
}

TEST(RecorderStatusModelTest, ModeRowPerMode) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  model.set({{"provider", "claude"}, {"claudeModel", "opus"}});
  struct Row {
    const char* mode;
    const char* title;
    const char* subtitle;
    bool lock;
    bool language;
  };
  for (const Row& row : {Row{"gemini", "Audio Recap", "opus", false, false},
                         Row{"whisper", "Local Transcript", "Local transcription", true, true},
                         Row{"hybrid", "Transcript + Recap", "opus", false, true},
                         Row{"record-only", "Record Only", "Manual processing", false, false},
                         Row{"nonsense", "Audio Recap", "opus", false, false}}) {
    model.set({{"mode", row.mode}});
    EXPECT_EQ(model.modeTitle(), row.title) << row.mode;
    EXPECT_EQ(model.modeSubtitle(), row.subtitle) << row.mode;
    EXPECT_EQ(model.modeShowsLock(), row.lock) << row.mode;
    EXPECT_EQ(model.showsLanguageCard(), row.language) << row.mode;
    EXPECT_EQ(model.providerLogo(), "ProviderClaude") << row.mode;
  }
  for (const auto& [provider, logo] : std::vector<std::pair<QString, QString>>{
           {"codex", "ProviderCodex"}, {"antigravity", "ProviderAntigravity"}, {"openai", "ProviderOpenAI"},
           {"gemini", "ProviderGemini"}, {"unknown", "ProviderGemini"}}) {
    model.set({{"provider", provider}});
    EXPECT_EQ(model.providerLogo(), logo) << provider.toStdString();
  }
  // The language card's choices follow the stored value.
  model.set({{"language", "es"}});
  const QVariantList languages = model.languageChoices();
  ASSERT_EQ(languages.size(), 3);
  EXPECT_EQ(languages[0].toMap()["label"], "Auto");
  EXPECT_TRUE(languages[2].toMap()["selected"].toBool());
  model.selectLanguage("en");
  EXPECT_EQ(model.actions().back(), "language:en");
  EXPECT_EQ(model.whisperLanguage(), "en");
}

TEST(RecorderStatusModelTest, FolderCard) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  EXPECT_FALSE(model.showsFolderCard()) << "the main folder alone";
  EXPECT_EQ(model.currentFolderName(), "Main Folder");

  model.set({{"folders", QStringList{"Client Calls"}}});
  EXPECT_TRUE(model.showsFolderCard());
  const KeyedListModel& choices = *model.folderChoices();
  ASSERT_EQ(choices.count(), 2);
  EXPECT_EQ(choices.get(0)["name"], "Main Folder");
  EXPECT_TRUE(choices.get(0)["checked"].toBool());
  EXPECT_EQ(choices.get(1)["slug"], "client-calls");
  EXPECT_EQ(model.folderSubtitle(), "Next recording");
  EXPECT_EQ(model.folderMenuHelp(), "Choose where the next recording will be saved");

  // Choosing a listed folder stores its slug unchanged; the main folder clears it. Any text goes
  // through the one slug rule.
  model.selectFolder("client-calls");
  EXPECT_EQ(model.actions().back(), "folder:client-calls");
  EXPECT_EQ(model.currentFolderName(), "Client Calls");
  model.selectFolder("");
  EXPECT_EQ(model.actions().back(), "folder");
  model.selectFolder("\u00DCn\u00EFcode Name");
  EXPECT_EQ(model.actions().back(), "folder:unicode-name");

  // A slug that names no listed folder reads as the main folder, with no checkmark anywhere.
  model.set({{"activeFolder", "gone"}});
  EXPECT_EQ(model.currentFolderName(), "Main Folder");
  for (int row = 0; row < model.folderChoices()->count(); ++row)
    EXPECT_FALSE(model.folderChoices()->get(row)["checked"].toBool());

  model.set({{"state", "recording"}});
  EXPECT_EQ(model.folderSubtitle(), "This recording");
  EXPECT_EQ(model.folderMenuHelp(), "Change where this recording will be saved");
}

TEST(RecorderStatusModelTest, AlarmRowBeatsWarningRow) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  // While idle a recorder warning alone shows nothing.
  model.set({{"warning", "Microphone switched"}});
  EXPECT_EQ(model.alarmLine(), "");
  EXPECT_EQ(model.warningText(), "");
  model.set({{"state", "recording"}});
  EXPECT_EQ(model.alarmLine(), "warning");
  EXPECT_EQ(model.warningText(), "Microphone switched");

  model.set({{"alarmSeverity", "critical"}, {"alarmCode", "microphoneZeros"}, {"alarmTitle", "Silence"},
             {"alarmDetail", "No sound for 30 s"}, {"alarmCount", 1}});
  EXPECT_EQ(model.alarmLine(), "alarm");
  EXPECT_EQ(model.warningText(), "");
  EXPECT_EQ(model.otherAlarmCount(), 0);
  model.set({{"alarmCount", 3}});
  EXPECT_EQ(model.otherAlarmCount(), 2);
  // An alarm shows while idle too (the informational ones stay until acknowledged).
  model.set({{"state", "idle"}});
  EXPECT_EQ(model.alarmLine(), "alarm");
  model.showAlarmDetails();
  EXPECT_EQ(model.actions().back(), "alarmDetails");
}

TEST(RecorderStatusModelTest, TintsMeterAndRecordButtonSwitchTogether) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  struct Row {
    const char* state;
    const char* tint;
    double opacity;
    bool active;
    const char* title;
    const char* subtitle;
    const char* symbol;
    const char* status;
    const char* statusColor;
  };
  for (const Row& row : {Row{"idle", "accent", 0.32, false, "Record", "Mic + system", "mic.fill", "Ready", "secondary"},
                         Row{"recording", "red", 1.0, true, "Stop", "Save session", "stop.fill", "Recording...", "red"},
                         Row{"paused", "red", 1.0, false, "Stop", "Save session", "stop.fill", "Paused", "yellow"}}) {
    model.set({{"state", row.state}});
    EXPECT_EQ(model.tintName(), row.tint) << row.state;
    EXPECT_EQ(model.meterOpacity(), row.opacity) << row.state;
    EXPECT_EQ(model.visualizer()->isActive(), row.active) << row.state;
    EXPECT_EQ(model.recordTitle(), row.title) << row.state;
    EXPECT_EQ(model.recordSubtitle(), row.subtitle) << row.state;
    EXPECT_EQ(model.recordSymbol(), row.symbol) << row.state;
    EXPECT_EQ(model.statusText(), row.status) << row.state;
    EXPECT_EQ(model.statusColorName(), row.statusColor) << row.state;
  }
  model.set({{"state", "idle"}, {"count", 1}});
  EXPECT_EQ(model.statusText(), "Processing...");
  EXPECT_EQ(model.statusColorName(), "orange");
}

TEST(RecorderStatusModelTest, RecordButtonStartsOrStops) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  model.toggleRecording();
  model.set({{"state", "recording"}});
  model.toggleRecording();
  model.set({{"state", "paused"}});
  model.toggleRecording();
  EXPECT_EQ(model.actions(), (QStringList{"start", "stop", "stop"}));
}

TEST(RecorderStatusModelTest, ElapsedTime) {
  struct Row {
    double seconds;
    const char* text;
  };
  for (const Row& row : {Row{0, "00:00"}, Row{59.9, "00:59"}, Row{3599, "59:59"}, Row{3600, "1:00:00"},
                         Row{37230, "10:20:30"}, Row{360000, "100:00:00"}, Row{-4, "00:00"},
                         Row{std::numeric_limits<double>::quiet_NaN(), "00:00"}})
    EXPECT_EQ(Model::elapsedText(row.seconds), row.text) << row.seconds;
}

TEST(RecorderStatusModelTest, TheClockMovesOnlyWhileSomethingRuns) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  EXPECT_TRUE(model.timers().pendingDelays().empty()) << "a still column costs no timer";

  // Processing 100 s old, 600 s expected: the lines move with the clock, a second at a time.
  model.set({{"count", 1}, {"activities", QVariantList{statusActivity("/a", 100, 600, 3)}}});
  EXPECT_EQ(model.processingTimingLines(), (QStringList{"Total elapsed 1m 40s", "Total ETA ~8m 20s"}));
  EXPECT_EQ(model.timers().pendingDelays(), std::vector<std::chrono::milliseconds>{1000ms});
  QSignalSpy timing(&model, &Model::timingChanged);
  model.advance(5);
  EXPECT_EQ(timing.count(), 5);
  EXPECT_EQ(model.processingTimingLines(), (QStringList{"Total elapsed 1m 45s", "Total ETA ~8m 15s"}));

  // Nothing processed any more: the clock stands still and the timer stops.
  model.set({{"count", 0}, {"activities", QVariantList{}}});
  model.advance(3);
  EXPECT_TRUE(model.timers().pendingDelays().empty());
  const auto still = model.processingNow();
  model.clock().advance(10'000ms);
  EXPECT_EQ(model.processingNow(), still);

  // A recording ticks the elapsed row once a second; the processing clock still stands.
  model.set({{"state", "recording"}, {"elapsed", 61}});
  QSignalSpy elapsed(&model, &Model::elapsedChanged);
  model.elapsedSeconds = 62;
  model.advance(2);
  EXPECT_EQ(elapsed.count(), 2);
  EXPECT_EQ(model.elapsedText(), "01:02");
  EXPECT_EQ(model.processingNow(), still);
}

TEST(RecorderStatusModelTest, ProcessingCardAndItsDiscard) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  EXPECT_FALSE(model.showsProcessingCard());
  model.set({{"count", 1}, {"activities", QVariantList{statusActivity("/a", 50)}}});
  EXPECT_TRUE(model.showsProcessingCard());
  EXPECT_EQ(model.processingHeader(), "") << "one recording: no header";
  EXPECT_EQ(model.processingDetailText(), "Transcribing...");
  EXPECT_TRUE(model.showsDiscardControl());
  model.set({{"count", 2}, {"activities", QVariantList{statusActivity("/a", 50, {}, 0, 50),
                                                       statusActivity("/b", 20, {}, 0, 20)}}});
  EXPECT_EQ(model.processingHeader(), "Processing 2 recordings");
  EXPECT_EQ(model.processingDetailText(), "Current 2/2: Transcribing...");

  // "Discard…" then "Keep": nothing is discarded.
  model.askDiscard();
  EXPECT_TRUE(model.isConfirmingDiscard());
  EXPECT_EQ(model.discardQuestion(), "Discard \u201CMeeting b\u201D? Processing stops and it goes to the Trash.");
  model.keepProcessing();
  EXPECT_FALSE(model.isConfirmingDiscard());
  EXPECT_TRUE(model.actions().isEmpty());

  // The question follows the latest activity: another one closes it, the first coming back shows it.
  model.askDiscard();
  model.set({{"activities", QVariantList{statusActivity("/a", 50, {}, 0, 5), statusActivity("/b", 20, {}, 0, 20)}}});
  EXPECT_FALSE(model.isConfirmingDiscard());
  model.confirmDiscard();
  EXPECT_TRUE(model.actions().isEmpty()) << "no question open for this activity";
  model.set({{"activities", QVariantList{statusActivity("/a", 50, {}, 0, 50), statusActivity("/b", 20, {}, 0, 1)}}});
  EXPECT_TRUE(model.isConfirmingDiscard());

  // "Discard" closes the question at once and discards that activity.
  QSignalSpy changes(&model, &Model::isConfirmingDiscardChanged);
  model.confirmDiscard();
  EXPECT_FALSE(model.isConfirmingDiscard());
  EXPECT_GE(changes.count(), 1);
  EXPECT_EQ(model.actions(), QStringList{"discard:/b"});

  // No card for no count, however many activities linger.
  model.set({{"count", 0}});
  EXPECT_FALSE(model.showsProcessingCard());
  model.set({{"activities", QVariantList{}}});
  EXPECT_FALSE(model.showsDiscardControl());
}

// A change announces only the properties whose values it changed, each through its own signal and
// a group's signal once however many of its properties moved; a change that moves no value
// announces nothing.
TEST(RecorderStatusModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  model.set({{"state", "recording"}, {"devices", QVariantList{"USB"}}, {"defaultDevice", "USB"},
             {"microphone", "USB"}, {"alarmSeverity", "critical"}, {"alarmCode", "microphoneStalled"},
             {"alarmTitle", "Your microphone stopped"}, {"alarmDetail", "no buffers"}, {"alarmCount", 1},
             {"count", 1}, {"activities", QVariantList{statusActivity("/a", 50)}}});
  testing::NotifySpy spy(model, Model::staticMetaObject);

  // In order, each from where the one before left the column.
  const ::murmelvane::testing::NotifiedChange cases[] = {
      {"nothing", {}, {}},
      {"the same detail again", {{"alarmDetail", "no buffers"}}, {}},
      {"the alarm's detail", {{"alarmDetail", "still none"}}, {"alarmDetailChanged"}},
      {"a second alarm", {{"alarmCount", 2}}, {"otherAlarmCountChanged"}},
      {"a pause", {{"state", "paused"}},
       {"statusTextChanged", "statusColorNameChanged", "pausedChanged", "pauseHelpChanged"}},
      {"a mute", {{"muted", true}}, {"isMicrophoneMutedChanged", "showsMutedMicrophoneChanged", "muteHelpChanged"}},
      {"the language", {{"language", "en"}}, {"whisperLanguageChanged", "languageChoicesChanged"}},
      {"the folder notice", {{"folderNotice", "Only the first 20 folders are listed."}}, {"folderLimitNoticeChanged"}},
      {"the data folder", {{"path", "/data"}}, {"dataDirectoryPathChanged"}},
      {"the elapsed time", {{"elapsed", 75}}, {"elapsedChanged"}},
      {"the same elapsed second", {{"elapsed", 75.5}}, {}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.during([&] { model.set(step.change); }), step.announced) << step.what;
  // The pause button's title, symbol and name moved together: their signal went once.
  spy.during([&] { model.set({{"state", "recording"}}); });
  EXPECT_EQ(spy.count("pausedChanged"), 1);

  // The clock's ticks tell the view the time: a stop that brings it back to what it read before the
  // ticks is told too.
  model.set({{"elapsed", 0}});
  model.elapsedSeconds = 62;
  model.advance(1);
  ASSERT_EQ(model.elapsedText(), "01:02");
  EXPECT_TRUE(spy.during([&] { model.set({{"state", "idle"}, {"elapsed", 0}}); }).contains("elapsedChanged"));

  // What the column holds beyond its inputs: the discard question; and a refresh over the same
  // inputs tells nothing.
  EXPECT_EQ(spy.during([&] { model.askDiscard(); }), std::set<std::string>{"isConfirmingDiscardChanged"});
  EXPECT_TRUE(spy.during([&] { model.refresh(); }).empty());
}

TEST(RecorderStatusModelTest, LastResultCard) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  EXPECT_FALSE(model.hasLastResult());
  model.set({{"result", QVariantMap{{"audio", "/data/2026/01/02/10-00-00/recording.wav"},
                                    {"summary", "/data/2026/01/02/10-00-00/recap.md"}}}});
  EXPECT_TRUE(model.hasLastResult());
  EXPECT_FALSE(model.lastResultIsError());
  EXPECT_EQ(model.lastResultTitle(), "Last recording");
  EXPECT_EQ(model.lastResultSymbol(), "checkmark.circle.fill");
  EXPECT_TRUE(model.hasRecap());
  model.openRecap();
  EXPECT_EQ(model.actions().back(), "open:/data/2026/01/02/10-00-00/recap.md");

  model.set({{"result", QVariantMap{{"audio", "/data/x/recording.wav"}, {"error", "Gemini refused"},
                                    {"warning", "Part was not captured"}}}});
  EXPECT_TRUE(model.lastResultIsError());
  EXPECT_EQ(model.lastResultTitle(), "Last error");
  EXPECT_EQ(model.lastResultSymbol(), "exclamationmark.triangle.fill");
  EXPECT_EQ(model.lastResultError(), "Gemini refused");
  EXPECT_EQ(model.lastResultWarning(), "Part was not captured");
  EXPECT_FALSE(model.hasRecap());
  // A failed result's folder opens with nothing selected.
  model.showInFiles();
  EXPECT_EQ(model.actions().back(), "openFolder:/data/x");
}

TEST(RecorderStatusModelTest, RevealFallsBackFromRecordingToRecapToFolder) {
  testing::TemporaryHome home;
  const auto folder = home.path() / "2026" / "01" / "02" / "10-00-00";
  std::filesystem::create_directories(folder);
  ProcessingResult result;
  result.audioURL = folder / "recording.wav";
  result.summaryURL = folder / "recap.md";
  auto exists = [](const std::filesystem::path& path) { return std::filesystem::exists(path); };

  std::ofstream(folder / "recording.wav") << "RIFF";
  std::ofstream(folder / "recap.md") << "# Recap";
  EXPECT_EQ(Model::revealTarget(result, exists), (Model::Reveal{folder, folder / "recording.wav"}));
  std::filesystem::remove(folder / "recording.wav");
  EXPECT_EQ(Model::revealTarget(result, exists), (Model::Reveal{folder, folder / "recap.md"}));
  std::filesystem::remove(folder / "recap.md");
  EXPECT_EQ(Model::revealTarget(result, exists), (Model::Reveal{folder, std::nullopt}));
  result.summaryURL.reset();
  EXPECT_EQ(Model::revealTarget(result, exists), (Model::Reveal{folder, std::nullopt}));
  EXPECT_EQ(Model::errorFolder(result), (Model::Reveal{folder, std::nullopt}));

  // The model asks on a worker and then reveals what it found.
  testing::qtApplication();
  FakeRecorderStatusModel model;
  std::ofstream(folder / "recap.md") << "# Recap";
  model.set({{"result", QVariantMap{{"audio", QString::fromStdString((folder / "recording.wav").string())},
                                    {"summary", QString::fromStdString((folder / "recap.md").string())}}}});
  model.showInFiles();
  ASSERT_TRUE(testing::runUntil([&] { return !model.actions().isEmpty(); }));
  EXPECT_EQ(model.actions().back().toStdString(), "reveal:" + (folder / "recap.md").string());
}

TEST(RecorderStatusModelTest, Footer) {
  testing::qtApplication();
  FakeRecorderStatusModel model;
  EXPECT_EQ(model.recordShortcut(), "Ctrl+Alt+R");
  EXPECT_EQ(model.overlayShortcut(), "Ctrl+Alt+O");
  EXPECT_TRUE(model.versionText().startsWith("Murmelvane v"));
  // The pattern is joined without adding or removing a separator.
  EXPECT_EQ(Model::dataFolderHelp("/media/archive/Meetings"), "/media/archive/Meetings/YYYY/MM/DD/HH-mm-ss/");
  model.openDataFolder();
  EXPECT_TRUE(model.actions().isEmpty()) << "no path yet: nothing opens";
  model.set({{"path", "/home/me/Documents/Murmelvane-App"}});
  EXPECT_EQ(model.dataFolderHelp(), "/home/me/Documents/Murmelvane-App/YYYY/MM/DD/HH-mm-ss/");
  model.openDataFolder();
  EXPECT_EQ(model.actions().back(), "open:/home/me/Documents/Murmelvane-App");
}

}  // namespace
}  // namespace murmelvane::app
