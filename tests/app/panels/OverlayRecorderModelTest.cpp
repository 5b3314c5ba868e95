// label: ui
// The recorder bar's rules: the widths around the screen's top and the compact folder and language
// controls, the one notice under the bar and its dismissal, the microphone picker's name, choices
// and level bars, the compact chip's labels, the elapsed time (ticking only while the bar is shown),
// the discard two-step and the folder choice made a slug by the one rule.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "app/kit/PanelFakes.h"
#include "app/panels/OverlayRecorderModel.h"
#include "app/support/QtTestLoop.h"
#include "support/ui/FakeOverlayRecorderModel.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;
using Model = OverlayRecorderModel;
using testing::FakeOverlayRecorderModel;

PanelScreen screenOf(double span, std::optional<double> notch = std::nullopt) {
  PanelScreen screen;
  screen.name = "anchor";
  screen.number = 1;
  screen.frame = screen.visibleFrame = QRectF(0, 0, span, 900);
  if (notch) {
    const double side = (span - *notch) / 2;
    screen.topLeftArea = QRectF(0, 0, side, 32);
    screen.topRightArea = QRectF(side + *notch, 0, side, 32);
  }
  return screen;
}

RecordingCategory folder(const std::string& slug, const std::string& name) {
  RecordingCategory category;
  category.slug = slug;
  category.name = name;
  return category;
}

Model::Inputs withFoldersAndLive(std::optional<PanelScreen> anchor) {
  Model::Inputs inputs;
  inputs.categories = {folder("team", "Team")};
  inputs.processingMode = ProcessingMode::whisper;
  inputs.hasDiscardAction = false;
  inputs.anchor = std::move(anchor);
  return inputs;
}

TEST(OverlayRecorderModelTest, LeadingAndTrailingWidths) {
  struct Row {
    bool folders, live, compact;
    double leading;
  };
  for (const Row& row : {Row{false, false, false, 266}, Row{true, false, false, 386}, Row{false, true, false, 378},
                         Row{true, true, false, 528}, Row{true, true, true, 388}}) {
    EXPECT_EQ(Model::leadingWidth(row.folders, row.live, row.compact), row.leading)
        << row.folders << row.live << row.compact;
  }
  EXPECT_EQ(Model::expandedPickersWidth(false, false), 44);
  EXPECT_EQ(Model::expandedPickersWidth(true, false), 112);
  EXPECT_EQ(Model::expandedPickersWidth(false, true), 104);
  EXPECT_EQ(Model::expandedPickersWidth(true, true), 224);
  EXPECT_EQ(Model::trailingWidth(false, false), 198);
  EXPECT_EQ(Model::trailingWidth(true, false), 227);
  EXPECT_EQ(Model::trailingWidth(true, true), 256);
}

TEST(OverlayRecorderModelTest, TheLayoutOnScreensOfEveryWidth) {
  // Folders, but Audio Recap without a live transcript: the folder picker alone, no compact form.
  Model::Inputs folderOnly = withFoldersAndLive(screenOf(1920));
  folderOnly.processingMode = ProcessingMode::gemini;
  Model::Layout layout = Model::layout(folderOnly);
  EXPECT_EQ(layout.leadingWidth, 386);
  EXPECT_FALSE(layout.isControlsCompact);
  EXPECT_FALSE(layout.isScreenNarrow);
  // A live transcript turns the language picker on in any mode.
  folderOnly.isLiveStreaming = true;
  EXPECT_EQ(Model::layout(folderOnly).leadingWidth, 528);

  // A 190-wide housing on a 1000-wide span: 984 at most, 528 + 198 + 206 = 932 fits.
  layout = Model::layout(withFoldersAndLive(screenOf(1000, 190)));
  EXPECT_EQ(layout.notchGap, 206);
  EXPECT_EQ(layout.maximumOverlayWidth, 984);
  EXPECT_FALSE(layout.isScreenNarrow);
  EXPECT_FALSE(layout.isControlsCompact);
  EXPECT_EQ(layout.overlayWidth, 932);

  // 900 wide: 884 < 932, so compact whatever the preference says.
  for (bool preference : {false, true}) {
    Model::Inputs inputs = withFoldersAndLive(screenOf(900, 190));
    inputs.compactPreference = preference;
    layout = Model::layout(inputs);
    EXPECT_TRUE(layout.isScreenNarrow);
    EXPECT_TRUE(layout.isControlsCompact) << "preference " << preference;
    EXPECT_EQ(layout.leadingWidth, 388);
    EXPECT_EQ(layout.overlayWidth, 388 + 198 + 206);
  }

  // No anchor screen: 620 at most and a gap of 24.
  layout = Model::layout(withFoldersAndLive(std::nullopt));
  EXPECT_EQ(layout.maximumOverlayWidth, 620);
  EXPECT_EQ(layout.notchGap, 24);
  EXPECT_TRUE(layout.isControlsCompact) << "620 is too narrow for 528 + 198 + 24";
  EXPECT_EQ(layout.overlayWidth, 388 + 198 + 24);

  // A span below 336 still allows 320.
  EXPECT_EQ(Model::layout(withFoldersAndLive(screenOf(300))).maximumOverlayWidth, 320);
  EXPECT_EQ(Model::layout(withFoldersAndLive(screenOf(336))).maximumOverlayWidth, 320);
  EXPECT_EQ(Model::layout(withFoldersAndLive(screenOf(500))).maximumOverlayWidth, 484);
}

TEST(OverlayRecorderModelTest, TheCompactChoiceAnimatesOnlyARealChange) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  model.scripted = withFoldersAndLive(screenOf(1920));
  model.refresh();
  ASSERT_TRUE(model.showsCompactForm());
  EXPECT_EQ(model.compactToggleHelp(), "Compact folder and language controls");
  EXPECT_EQ(model.expandedControlsOpacity(), 1);

  ::murmelvane::testing::NotifySpy changes(model, Model::staticMetaObject);
  model.setControlsCompact(false);  // already stored
  EXPECT_TRUE(changes.emitted().empty());
  EXPECT_TRUE(model.actions().isEmpty());

  model.setControlsCompact(true);
  EXPECT_EQ(model.actions(), QStringList{"compact:1"});
  EXPECT_EQ(model.expandedControlsOpacity(), 0);
  EXPECT_EQ(model.controlsAnimationDuration(), 360);
  EXPECT_TRUE(model.isControlsCompact());
  EXPECT_EQ(model.leadingWidth(), 388);
  EXPECT_EQ(model.compactToggleSymbol(), "chevron.right");
  EXPECT_EQ(model.compactToggleHelp(), "Show folder and language controls");

  model.expandCompactControls();
  EXPECT_EQ(model.expandedControlsOpacity(), 1);
  EXPECT_EQ(model.controlsAnimationDuration(), 680);
  EXPECT_FALSE(model.isControlsCompact());

  // Compact only because the screen is narrow: the chip's tap and the toggle do nothing.
  model.scripted.anchor = screenOf(900, 190);
  model.refresh();
  const QStringList before = model.actions();
  model.expandCompactControls();
  model.toggleControlsCompact();
  EXPECT_EQ(model.actions(), before);
  EXPECT_EQ(model.compactToggleHelp(), "Controls are compact because this screen is narrow");
  EXPECT_EQ(model.chipOpacity(), 1);
  EXPECT_EQ(model.pickersOpacity(), 0);
}

TEST(OverlayRecorderModelTest, TheNoticeUnderTheBar) {
  Model::Inputs inputs;
  EXPECT_FALSE(Model::currentNotice(inputs));

  inputs.calendarMessage = "Calendar sync failed";
  inputs.prerequisiteWarning = "Google Drive upload will fail: signed out";
  inputs.isLiveStreaming = true;
  inputs.liveError = "disk full";
  inputs.recorderWarning = "Microphone disconnected.\nRecording with Built-in.";
  auto notice = Model::currentNotice(inputs);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->id, "recording:Microphone disconnected. · Recording with Built-in.");
  EXPECT_FALSE(notice->iconName);

  // While an alarm is shown, the warning gives way to the next source.
  inputs.alarmSeverity = "warning";
  notice = Model::currentNotice(inputs);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->id, "live:Live transcript backup issue: disk full");

  // A live error without a live transcript running is not shown.
  inputs.isLiveStreaming = false;
  notice = Model::currentNotice(inputs);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->id, "prerequisite:Google Drive upload will fail: signed out");
  EXPECT_EQ(notice->iconName, "exclamationmark.triangle.fill");
  EXPECT_EQ(notice->actionSymbol, "wrench.and.screwdriver.fill");
  EXPECT_EQ(notice->actionHelp, "Fix this, keep recording, or stop");

  inputs.prerequisiteWarning.reset();
  notice = Model::currentNotice(inputs);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->id, "calendar:Calendar sync failed");
  EXPECT_EQ(notice->actionHelp, "Open Calendar settings");
  EXPECT_EQ(notice->action, Model::Notice::Action::calendarSettings);

  // The same text from two sources never shares an id.
  Model::Inputs recording, calendar;
  recording.recorderWarning = "Problem";
  calendar.calendarMessage = "Problem";
  EXPECT_NE(Model::currentNotice(recording)->id, Model::currentNotice(calendar)->id);

  // Long texts are cut to one line: 95 characters, 90 for the calendar.
  calendar.calendarMessage = std::string(200, 'c');
  EXPECT_EQ(Model::currentNotice(calendar)->message.size(), 90u);
  recording.recorderWarning = std::string(200, 'r');
  EXPECT_EQ(Model::currentNotice(recording)->message.size(), 95u);
}

TEST(OverlayRecorderModelTest, ADismissedNoticeStaysAwayUntilItsTextChangesOrNoNoticeIsLeft) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  model.set({{"calendar", "Calendar sync failed"}});
  ASSERT_TRUE(model.hasNotice());
  model.dismissNotice(model.noticeId());
  EXPECT_FALSE(model.hasNotice());
  model.refresh();
  EXPECT_FALSE(model.hasNotice()) << "still dismissed";

  model.set({{"calendar", "Calendar sync failed again"}});
  EXPECT_EQ(model.noticeMessage(), "Calendar sync failed again");

  model.dismissNotice(model.noticeId());
  model.set({{"calendar", ""}});
  model.set({{"calendar", "Calendar sync failed again"}});
  EXPECT_TRUE(model.hasNotice()) << "back after a time without any notice";

  // The notice's action goes to the calendar settings.
  model.performNoticeAction();
  EXPECT_EQ(model.actions().back(), "settings");
}

TEST(OverlayRecorderModelTest, TheMicrophonePicker) {
  struct Row {
    const char* name;
    const char* shown;
  };
  for (const Row& row : {Row{"MacBook Pro Microphone", "MacBook Pro"}, Row{"USB Mic", "USB"},
                         Row{"Microphone", "Microphone"}, Row{"Studio Display", "Studio Display"},
                         Row{"Built-in Microphone", "Built-in"}, Row{"  Mic  ", "Mic"},
                         Row{"Headset microphone", "Headset"}, Row{"Headset MICROPHONE", "Headset MICROPHONE"},
                         Row{"Cámara Micrófono\t", "Cámara"}, Row{"Desk  Mic", "Desk"}}) {
    EXPECT_EQ(Model::compactMicrophoneName(row.name), row.shown) << row.name;
  }
  struct Level {
    double level;
    int lit;
  };
  for (const Level& row : {Level{0.6, 3}, Level{0.3, 2}, Level{0.28, 1}, Level{0.01, 1}, Level{0, 0}})
    EXPECT_EQ(Model::litBars(row.level), row.lit) << row.level;

  ::murmelvane::testing::qtApplication();
  FakeOverlayRecorderModel model;
  model.scripted.devices = {{"alsa_input.usb", "USB Mic"}, {"alsa_input.pci", "Built-in Audio"}};
  model.scripted.microphoneName = "Built-in Microphone";
  model.scripted.selectionID = Model::systemDefaultMicrophone;
  model.refresh();
  QVariantList choices = model.microphoneChoices();
  ASSERT_EQ(choices.size(), 3);
  EXPECT_EQ(choices[0].toMap()["title"], "System Default");
  EXPECT_TRUE(choices[0].toMap()["checked"].toBool());
  EXPECT_FALSE(choices[1].toMap()["checked"].toBool());

  model.scripted.defaultDeviceName = "Built-in Audio";
  model.scripted.selectionID = "alsa_input.usb";
  model.refresh();
  choices = model.microphoneChoices();
  EXPECT_EQ(choices[0].toMap()["title"], "System Default — Built-in Audio");
  EXPECT_FALSE(choices[0].toMap()["checked"].toBool());
  EXPECT_TRUE(choices[1].toMap()["checked"].toBool());
  EXPECT_EQ(model.microphoneLabel(), "Built-in");
  EXPECT_EQ(model.microphoneHelp(), "Recording from Built-in Microphone. Click to change or mute.");
  EXPECT_EQ(model.microphoneAccessibleName(), "Microphone: Built-in Microphone");

  // A selected device that is gone: no check mark anywhere.
  model.scripted.selectionID = "alsa_input.unplugged";
  model.refresh();
  for (const QVariant& choice : model.microphoneChoices()) EXPECT_FALSE(choice.toMap()["checked"].toBool());

  model.setMeters(0.2, 0.3, 0.6);
  EXPECT_EQ(model.microphoneLitBars(), 3);
  model.toggleMute();
  EXPECT_EQ(model.actions().back(), "mute:1");
  EXPECT_TRUE(model.isMicrophoneMuted());
  EXPECT_EQ(model.microphoneLitBars(), 0);
  EXPECT_EQ(model.microphoneLabel(), "Muted");
  EXPECT_EQ(model.microphoneSymbol(), "mic.slash.fill");
  EXPECT_EQ(model.muteTitle(), "Unmute microphone");
  EXPECT_EQ(model.microphoneHelp(), "Microphone muted. System audio is still being recorded.");
  EXPECT_EQ(model.microphoneAccessibleName(), "Microphone muted");
  model.toggleMute();
  EXPECT_EQ(model.actions().back(), "mute:0");
}

TEST(OverlayRecorderModelTest, TheCompactChipsLabelsAndHelp) {
  struct FolderRow {
    std::optional<std::string> name, label;
  };
  for (const FolderRow& row : {FolderRow{"Sales", "Sale"}, FolderRow{"Team", "Team"}, FolderRow{"   ", std::nullopt},
                               FolderRow{std::nullopt, std::nullopt}, FolderRow{"Ünïcode", "Ünïc"}})
    EXPECT_EQ(Model::compactFolderLabel(row.name), row.label) << row.name.value_or("(none)");
  struct LanguageRow {
    std::optional<std::string> value, label;
  };
  for (const LanguageRow& row : {LanguageRow{" EN ", "EN"}, LanguageRow{"en", "EN"}, LanguageRow{"es", "ES"},
                                 LanguageRow{"fr", "FR"}, LanguageRow{"german", "GER"}, LanguageRow{"auto", "Auto"},
                                 LanguageRow{"", "Auto"}, LanguageRow{std::nullopt, std::nullopt}})
    EXPECT_EQ(Model::compactLanguageLabel(row.value), row.label) << row.value.value_or("(none)");
  EXPECT_EQ(Model::compactControlsHelp("Team", std::nullopt), "Folder: Team");
  EXPECT_EQ(Model::compactControlsHelp("Team Meetings", "en"), "Folder: Team Meetings. Whisper language: EN");
  EXPECT_EQ(Model::compactControlsHelp(std::nullopt, "auto"), "Whisper language: Auto");
  EXPECT_EQ(Model::compactControlsHelp(std::nullopt, std::nullopt), "");

  // The folder shown: the active one, else the first; none without folders.
  Model::Inputs inputs;
  EXPECT_FALSE(Model::activeFolderName(inputs));
  inputs.categories = {folder("team", "Team"), folder("sales", "Sales")};
  inputs.activeCategorySlug = "sales";
  EXPECT_EQ(Model::activeFolderName(inputs), "Sales");
  inputs.activeCategorySlug = "gone";
  EXPECT_EQ(Model::activeFolderName(inputs), "Main Folder");
  const auto options = Model::folderOptions(inputs.categories);
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0].slug, "");
  EXPECT_EQ(options[0].name, "Main Folder");
}

TEST(OverlayRecorderModelTest, TheFolderChoiceIsMadeASlugByTheOneRule) {
  ::murmelvane::testing::qtApplication();
  FakeOverlayRecorderModel model;
  for (const auto& [text, slug] : std::vector<std::pair<QString, QString>>{
           {"Client Calls", "client-calls"}, {"Ünïcode Name", "unicode-name"}, {"team", "team"}, {"", ""}}) {
    model.selectFolder(text);
    EXPECT_EQ(model.actions().back(), slug.isEmpty() ? QString("folder") : "folder:" + slug) << text.toStdString();
  }
  model.selectLanguage("en");
  model.selectLanguage("en");
  EXPECT_EQ(model.actions().mid(model.actions().size() - 2), (QStringList{"language:en", "language:en"}))
      << "the selected language is written again";
}

TEST(OverlayRecorderModelTest, ElapsedTime) {
  struct Row {
    double seconds;
    const char* text;
  };
  for (const Row& row : {Row{0, "0:00"}, Row{59, "0:59"}, Row{59.9, "0:59"}, Row{425, "7:05"}, Row{3599, "59:59"},
                         Row{3600, "1:00:00"}, Row{3661, "1:01:01"}, Row{45296, "12:34:56"}, Row{360000, "100:00:00"},
                         Row{-5, "0:00"}, Row{std::numeric_limits<double>::quiet_NaN(), "0:00"},
                         Row{std::numeric_limits<double>::infinity(), "0:00"}})
    EXPECT_EQ(Model::elapsedText(row.seconds), row.text) << row.seconds;
}

TEST(OverlayRecorderModelTest, TheTimeTicksOnlyWhileTheBarIsShownAndARecordingRuns) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  model.set({{"recording", true}, {"overlayActive", false}, {"elapsed", 61}});
  timers.advance(0ms);  // the size reports
  EXPECT_TRUE(timers.pendingDelays().empty()) << "a hidden bar costs no timer";
  EXPECT_EQ(model.elapsedText(), "1:01");

  model.set({{"overlayActive", true}});
  timers.advance(0ms);
  EXPECT_EQ(timers.pendingDelays(), std::vector<std::chrono::milliseconds>{500ms});
  QSignalSpy ticks(&model, &Model::elapsedChanged);
  model.elapsedSeconds = 62;
  timers.advance(1000ms);
  EXPECT_EQ(ticks.count(), 2);
  EXPECT_EQ(model.elapsedText(), "1:02");

  model.set({{"paused", true}});
  EXPECT_EQ(model.elapsedText(), "Paused");
  EXPECT_FALSE(model.isPulseAnimating());
  EXPECT_EQ(model.pauseSymbol(), "play.fill");
  EXPECT_EQ(model.pauseHelp(), "Resume");
  ticks.clear();
  timers.advance(2000ms);
  EXPECT_EQ(ticks.count(), 0) << "paused: no ticking";
}

// A change announces only the properties whose values it changed, each through its own signal and
// a group's signal once however many of its properties moved; a change that moves no value
// announces nothing.
TEST(OverlayRecorderModelTest, AChangeAnnouncesOnlyWhatItChanged) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  model.set({{"recording", true}, {"microphone", "USB Microphone"}, {"mode", "whisper"},
             {"folders", QVariantList{"Work"}}, {"alarmSeverity", "critical"}, {"alarmCode", "microphoneStalled"},
             {"alarmTitle", "Your microphone stopped"}, {"alarmDetail", "no buffers"}, {"elapsed", 61}});
  model.setMeters(0.5, 0.9, 0.9);
  ASSERT_EQ(model.microphoneLitBars(), 3);
  ::murmelvane::testing::NotifySpy spy(model, Model::staticMetaObject);

  // In order, each from where the one before left the bar.
  const ::murmelvane::testing::NotifiedChange cases[] = {
      {"nothing", {}, {}},
      {"the same detail again", {{"alarmDetail", "no buffers"}}, {}},
      {"the alarm's detail", {{"alarmDetail", "still none"}}, {"alarmDetailChanged"}},
      {"a mute: the bars go dark too",
       {{"muted", true}},
       {"isMicrophoneMutedChanged", "microphoneLabelChanged", "microphoneHelpChanged",
        "microphoneAccessibleNameChanged", "metersChanged"}},
      {"a pause",
       {{"paused", true}},
       {"isPausedChanged", "isPulseAnimatingChanged", "isElapsedTickingChanged", "elapsedChanged"}},
      {"the elapsed time under \"Paused\"", {{"elapsed", 75}}, {}},
      {"the language",
       {{"language", "en"}},
       {"languageOptionsChanged", "compactLanguageLabelChanged", "compactControlsHelpChanged"}},
      {"a recording problem", {{"liveAlarm", true}}, {"isHideEnabledChanged"}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.during([&] { model.set(step.change); }), step.announced) << step.what;
  // The pause button's symbol and help moved with the pause: their signal went once.
  spy.during([&] { model.set({{"paused", false}}); });
  EXPECT_EQ(spy.count("isPausedChanged"), 1);

  // What the bar holds beyond its inputs, each told alone: the tags' fold and the discard question.
  EXPECT_EQ(spy.during([&] { model.toggleTags(); }), std::set<std::string>{"isTagsExpandedChanged"});
  EXPECT_EQ(spy.during([&] { model.toggleDiscardConfirmation(); }),
            std::set<std::string>{"isConfirmingDiscardChanged"});

  // The half-second ticks tell the view the time: a stop that brings it back to what it read before
  // them is told too.
  model.set({{"elapsed", 0}});
  model.elapsedSeconds = 62;
  timers.advance(500ms);
  ASSERT_EQ(model.elapsedText(), "1:02");
  EXPECT_TRUE(spy.during([&] { model.set({{"recording", false}, {"elapsed", 0}}); }).contains("elapsedChanged"));
}

TEST(OverlayRecorderModelTest, DiscardingTakesTwoStepsAndANewSessionClosesTheQuestion) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  model.set({{"recording", true}, {"session", "/tmp/one"}});
  model.confirmDiscard();
  EXPECT_TRUE(model.actions().isEmpty()) << "no discard without the question";
  model.toggleDiscardConfirmation();
  EXPECT_TRUE(model.isConfirmingDiscard());
  model.toggleDiscardConfirmation();
  EXPECT_FALSE(model.isConfirmingDiscard()) << "the button closes the question again";
  model.toggleDiscardConfirmation();
  model.keepRecording();
  EXPECT_FALSE(model.isConfirmingDiscard());
  EXPECT_TRUE(model.actions().isEmpty());

  model.toggleDiscardConfirmation();
  model.set({{"session", "/tmp/two"}});
  EXPECT_FALSE(model.isConfirmingDiscard()) << "another session closes the question";

  model.toggleDiscardConfirmation();
  model.confirmDiscard();
  EXPECT_EQ(model.actions(), QStringList{"discard:/tmp/two"}) << "the discard names the session asked about";
  EXPECT_FALSE(model.isConfirmingDiscard());

  // Without a discard action there is no button and no question.
  model.set({{"discard", false}});
  model.toggleDiscardConfirmation();
  EXPECT_FALSE(model.isConfirmingDiscard());
  EXPECT_FALSE(model.showsDiscard());
}

TEST(OverlayRecorderModelTest, TheHideButtonWhileARecordingProblemLasts) {
  ::murmelvane::testing::qtApplication();
  FakeOverlayRecorderModel model;
  EXPECT_TRUE(model.isHideEnabled());
  EXPECT_EQ(model.hideHelp(), "Hide overlay (Ctrl+Alt+O to show again)");
  model.set({{"liveAlarm", true}, {"alarmSeverity", "critical"}, {"alarmCount", 3}});
  EXPECT_FALSE(model.isHideEnabled());
  EXPECT_EQ(model.hideHelp(), "The overlay stays up while a recording problem lasts");
  EXPECT_EQ(model.alarmSeverity(), "critical");
  EXPECT_EQ(model.otherAlarmCount(), 2);
  model.hide();
  EXPECT_TRUE(model.actions().isEmpty());
}

TEST(OverlayRecorderModelTest, SizeReportsAreQueuedAndCarryTheLeadingWidth) {
  ::murmelvane::testing::qtApplication();
  fakes::ManualPanelTimers timers;
  Model::Sources sources;
  sources.timers = &timers;
  FakeOverlayRecorderModel model(sources);
  timers.advance(0ms);
  QSignalSpy reports(&model, &Model::leadingWidthReported);
  model.set({{"folders", QVariantList{"Team"}}});
  EXPECT_EQ(reports.count(), 0) << "never synchronously";
  timers.advance(0ms);
  ASSERT_GE(reports.count(), 1);
  EXPECT_EQ(reports.last().at(0).toDouble(), 386);
  EXPECT_EQ(model.reportedLeadingWidth(), 386);
}

}  // namespace
}  // namespace murmelvane::app
