// The tray menu's tree for each state of the application, its calendar section's texts, the tray
// icon's rule and alarm look, the quit decision, and the menu-bar preferences the tray reads with
// the page that writes them, which announces only the properties a change moved.
#include "app/shell/StatusMenuModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/settings/MenuBarSettingsModel.h"
#include "app/shell/CalendarProblemNotice.h"
#include "app/shell/StatusItemModel.h"
#include "app/state/PreferencesModel.h"
#include "app/support/QtTestLoop.h"
#include "platform/Dates.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/ui/NotifySpy.h"

namespace murmelvane::app {
namespace {

using namespace std::chrono_literals;

// 2026-03-03 09:00 UTC, a Tuesday; the texts are read in UTC.
const platform::TimePoint menuNow = platform::Dates::fromSecondsSince1970(1772528400).value();

StatusMenuInputs menuInputs() {
  StatusMenuInputs inputs;
  inputs.now = menuNow;
  inputs.timeZone = "UTC";
  return inputs;
}

const StatusMenuEntry& tagged(const std::vector<StatusMenuEntry>& menu, int tag) {
  const auto* entry = findStatusMenuEntry(menu, tag);
  if (!entry) throw std::runtime_error("no item with tag " + std::to_string(tag));
  return *entry;
}

const StatusMenuEntry* titled(const std::vector<StatusMenuEntry>& menu, std::string_view prefix) {
  for (const auto& entry : menu) {
    if (entry.title.rfind(prefix, 0) == 0) return &entry;
  }
  return nullptr;
}

std::vector<std::string> childTitles(const StatusMenuEntry& entry) {
  std::vector<std::string> titles;
  for (const auto& child : entry.children) titles.push_back(child.title + (child.checked ? " ✓" : ""));
  return titles;
}

// Everything between the recording problem's separator and "Start/Stop Recording", one line per
// entry: "---" for a separator, "[x]" for a disabled line.
std::vector<std::string> calendarBlock(const std::vector<StatusMenuEntry>& menu) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const auto& entry : menu) {
    if (entry.tag == recordingProblemSeparatorTag) {
      inside = true;
      continue;
    }
    if (entry.tag == recordTag) break;
    if (!inside) continue;
    if (entry.kind == StatusMenuEntry::Kind::separator) {
      lines.push_back("---");
    } else {
      lines.push_back((entry.enabled ? "" : "[x] ") + entry.title);
    }
  }
  return lines;
}

CalendarEvent meeting(std::string title, std::chrono::minutes fromNow, std::chrono::minutes length = 30min) {
  CalendarEvent event;
  event.id = title;
  event.title = std::move(title);
  event.accountEmail = "ana@example.com";
  event.startDate = menuNow + fromNow;
  event.endDate = event.startDate + length;
  event.meetingLink = "https://meet.example.com/abc";
  return event;
}

TEST(StatusMenuTreeTest, RecordingStatesSetTheRecordPauseDiscardAndOverlayItems) {
  struct Case {
    RecordingState state;
    bool overlayVisible;
    std::string record;
    bool recordChecked;
    std::string pause;
    bool pauseShown;
    bool pauseChecked;
    bool discardShown;
    std::string overlay;
    bool overlayShown;
  };
  const Case cases[] = {
      {RecordingState::idle, false, "Start Recording", false, "Pause Recording", false, false, false, "Show Overlay", false},
      {RecordingState::idle, true, "Start Recording", false, "Pause Recording", false, false, false, "Hide Overlay", true},
      {RecordingState::recording, false, "Stop Recording", true, "Pause Recording", true, false, true, "Show Overlay", true},
      {RecordingState::paused, true, "Stop Recording", true, "Resume Recording", true, true, true, "Hide Overlay", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(recordingStateName(c.state)) + (c.overlayVisible ? " with overlay" : ""));
    auto inputs = menuInputs();
    inputs.recordingState = c.state;
    inputs.overlayVisible = c.overlayVisible;
    const auto menu = buildStatusMenu(inputs);
    EXPECT_EQ(tagged(menu, recordTag).title, c.record);
    EXPECT_EQ(tagged(menu, recordTag).checked, c.recordChecked);
    EXPECT_TRUE(tagged(menu, recordTag).enabled);
    EXPECT_EQ(tagged(menu, recordTag).shortcut, "Ctrl+Alt+R");
    EXPECT_EQ(tagged(menu, pauseTag).title, c.pause);
    EXPECT_EQ(tagged(menu, pauseTag).visible, c.pauseShown);
    EXPECT_EQ(tagged(menu, pauseTag).enabled, c.pauseShown);
    EXPECT_EQ(tagged(menu, pauseTag).checked, c.pauseChecked);
    EXPECT_EQ(tagged(menu, discardTag).visible, c.discardShown);
    EXPECT_EQ(tagged(menu, discardTag).title, "Discard Recording…");
    EXPECT_EQ(tagged(menu, overlayTag).title, c.overlay);
    EXPECT_EQ(tagged(menu, overlayTag).visible, c.overlayShown);
    EXPECT_EQ(tagged(menu, overlayTag).checked, c.overlayVisible);
  }
}

TEST(StatusMenuTreeTest, DictationStatesSetTheDictationItemAndItsShortcutHint) {
  using Kind = DictationState::Kind;
  struct Case {
    Kind state;
    bool enabledInPreferences;
    std::string title;
    bool enabled;
    bool checked;
    std::string shortcut;
  };
  const Case cases[] = {
      {Kind::idle, true, "Start Dictation", true, false, "Alt+D"},
      {Kind::error, true, "Start Dictation", true, false, "Alt+D"},
      {Kind::recording, true, "Stop Dictation and Paste", true, true, "Alt+D"},
      {Kind::loadingModel, true, "Dictation Working...", false, true, "Alt+D"},
      {Kind::transcribing, true, "Dictation Working...", false, true, "Alt+D"},
      {Kind::pasting, true, "Dictation Working...", false, true, "Alt+D"},
      {Kind::idle, false, "Start Dictation", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + (c.enabledInPreferences ? "" : " (dictation off)"));
    auto inputs = menuInputs();
    inputs.dictation = c.state;
    inputs.dictationEnabled = c.enabledInPreferences;
    const auto menu = buildStatusMenu(inputs);
    const auto& item = tagged(menu, dictationTag);
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.enabled, c.enabled);
    EXPECT_EQ(item.checked, c.checked);
    EXPECT_EQ(item.shortcut, c.shortcut);
  }
}

// The mode as the engine resolved it (the rule has its own table): the menu names it, checks it,
// offers the audio recap only beside Gemini, and the language only for the local transcript.
TEST(StatusMenuTreeTest, ModeAndLanguageFollowTheEnginesModeAndTheRecapProvider) {
  using M = ProcessingMode;
  struct Case {
    M mode;
    AIProvider provider;
    std::string title;
    std::vector<std::string> choices;
    bool language;
  };
  const Case cases[] = {
      {M::gemini, AIProvider::gemini, "Mode: Audio Recap",
       {"Audio Recap ✓", "Local Transcript", "Transcript + Recap", "Record Only"}, false},
      {M::hybrid, AIProvider::claude, "Mode: Transcript + Recap",
       {"Local Transcript", "Transcript + Recap ✓", "Record Only"}, true},
      {M::whisper, AIProvider::gemini, "Mode: Local Transcript",
       {"Audio Recap", "Local Transcript ✓", "Transcript + Recap", "Record Only"}, true},
      {M::recordOnly, AIProvider::openai, "Mode: Record Only", {"Local Transcript", "Transcript + Recap", "Record Only ✓"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto inputs = menuInputs();
    inputs.processingMode = c.mode;
    inputs.aiProvider = c.provider;
    const auto menu = buildStatusMenu(inputs);
    const auto* modes = titled(menu, "Mode: ");
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->title, c.title);
    EXPECT_EQ(childTitles(*modes), c.choices);
    EXPECT_EQ(titled(menu, "Whisper Language") != nullptr, c.language);
  }
}

TEST(StatusMenuTreeTest, LanguageChoicesMarkTheStoredLanguage) {
  auto inputs = menuInputs();
  inputs.processingMode = ProcessingMode::hybrid;
  const auto menu = buildStatusMenu(inputs);
  const auto* languages = titled(menu, "Whisper Language");
  ASSERT_NE(languages, nullptr);
  EXPECT_EQ(childTitles(*languages), (std::vector<std::string>{"Auto-detect ✓", "English", "Spanish"}));
  EXPECT_EQ(languages->children[2].argument, "es");
  EXPECT_EQ(languages->children[2].action, "setWhisperLanguage");
  inputs.whisperLanguage = "es";
  EXPECT_EQ(childTitles(*titled(buildStatusMenu(inputs), "Whisper Language")),
            (std::vector<std::string>{"Auto-detect", "English", "Spanish ✓"}));
}

TEST(StatusMenuTreeTest, FolderItemAppearsOnlyWithUserFolders) {
  auto inputs = menuInputs();
  EXPECT_EQ(titled(buildStatusMenu(inputs), "Folder: "), nullptr);

  inputs.categories = {{"client-work", "Client Work", std::nullopt}};
  auto menu = buildStatusMenu(inputs);
  ASSERT_NE(titled(menu, "Folder: "), nullptr);
  EXPECT_EQ(titled(menu, "Folder: ")->title, "Folder: Main Folder");
  EXPECT_EQ(childTitles(*titled(menu, "Folder: ")), (std::vector<std::string>{"Main Folder ✓", "Client Work"}));
  EXPECT_EQ(titled(menu, "Folder: ")->children[0].argument, "");

  inputs.activeCategorySlug = "client-work";
  inputs.activeCategoryName = "Client Work";
  menu = buildStatusMenu(inputs);
  EXPECT_EQ(titled(menu, "Folder: ")->title, "Folder: Client Work");
  EXPECT_EQ(childTitles(*titled(menu, "Folder: ")), (std::vector<std::string>{"Main Folder", "Client Work ✓"}));
}

TEST(StatusMenuTreeTest, UpdateItemReadsCheckingAndIsDisabledWhileACheckRuns) {
  auto inputs = menuInputs();
  EXPECT_EQ(tagged(buildStatusMenu(inputs), updateCheckTag).title, "Check for Updates…");
  EXPECT_TRUE(tagged(buildStatusMenu(inputs), updateCheckTag).enabled);
  inputs.manualUpdateCheckInProgress = true;
  EXPECT_EQ(tagged(buildStatusMenu(inputs), updateCheckTag).title, "Checking for Updates…");
  EXPECT_FALSE(tagged(buildStatusMenu(inputs), updateCheckTag).enabled);
  // The last items never change.
  const auto menu = buildStatusMenu(inputs);
  EXPECT_EQ(menu.back().title, "Quit Murmelvane");
  EXPECT_EQ(menu.back().action, "quit");
  EXPECT_EQ(menu[menu.size() - 3].title, "Settings...");
}

TEST(StatusMenuTreeTest, RecordingProblemItemNamesTheFirstAlarmAndCountsTheOthers) {
  auto inputs = menuInputs();
  EXPECT_FALSE(tagged(buildStatusMenu(inputs), recordingProblemTag).visible);
  EXPECT_FALSE(tagged(buildStatusMenu(inputs), recordingProblemSeparatorTag).visible);
  inputs.alarmTitles = {"Microphone stopped"};
  EXPECT_EQ(tagged(buildStatusMenu(inputs), recordingProblemTag).title, "Microphone stopped…");
  EXPECT_TRUE(tagged(buildStatusMenu(inputs), recordingProblemSeparatorTag).visible);
  inputs.alarmTitles = {"Microphone stopped", "Disk almost full", "System audio silent"};
  EXPECT_EQ(tagged(buildStatusMenu(inputs), recordingProblemTag).title, "Microphone stopped (+2 more)…");
}

TEST(StatusMenuCalendarTest, MeetingsAreGroupedByDayWithSeparatorsBetweenDays) {
  auto inputs = menuInputs();
  inputs.upcomingMeetings = {meeting("Standup", 60min), meeting("Design review", 180min),
                             meeting("Planning", 24h + 60min)};
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs)),
            (std::vector<std::string>{"[x] Today", "10:00 AM · Standup", "12:00 PM · Design review", "---",
                                      "[x] Tomorrow", "10:00 AM · Planning", "---"}));
  inputs.upcomingMeetings.push_back(meeting("Offsite", 72h));
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs))[7], "[x] Fri Mar 6");
}

TEST(StatusMenuCalendarTest, CompactLayoutHasNoHeadersAndJoinsRelativeTimeAndShortTitle) {
  auto inputs = menuInputs();
  inputs.settings.compactCalendarSection = true;
  inputs.upcomingMeetings = {meeting("Quarterly planning with the whole product team", 65min),
                             meeting("Already begun", -5min)};
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs)),
            (std::vector<std::string>{"in 1h 5m Quarterly planning with t...", "now Already begun", "---"}));
}

TEST(StatusMenuCalendarTest, MaximumCutsTheListAndCountsTheRest) {
  auto inputs = menuInputs();
  inputs.settings.maxMeetingsInMenu = 2;
  for (int i = 1; i <= 5; ++i) inputs.upcomingMeetings.push_back(meeting("M" + std::to_string(i), i * 60min));
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs)),
            (std::vector<std::string>{"[x] Today", "10:00 AM · M1", "11:00 AM · M2", "---", "[x] + 3 more meetings", "---"}));
}

TEST(StatusMenuCalendarTest, OnlyHttpsLinksOpenAndColourBarsFallBackToBlue) {
  auto inputs = menuInputs();
  auto coloured = meeting("Coloured", 60min);
  coloured.calendarColor = " #33B679 ";
  auto badColour = meeting("Bad colour", 70min);
  badColour.calendarColor = "#12345";
  auto noLink = meeting("No link", 80min);
  noLink.meetingLink.reset();
  auto fileLink = meeting("File link", 90min);
  fileLink.meetingLink = "file:///etc/passwd";
  auto customScheme = meeting("Custom scheme", 100min);
  customScheme.meetingLink = "smb://server/share";
  inputs.upcomingMeetings = {coloured, badColour, noLink, fileLink, customScheme};
  const auto menu = buildStatusMenu(inputs);

  const auto* first = titled(menu, "10:00 AM");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->enabled);
  EXPECT_EQ(first->action, "openMeetingLink");
  EXPECT_EQ(first->argument, "https://meet.example.com/abc");
  EXPECT_EQ(first->account, "ana@example.com");
  EXPECT_EQ(first->icon, "#33b679");
  EXPECT_EQ(titled(menu, "10:10 AM")->icon, "#0a84ff");
  for (const char* prefix : {"10:20 AM", "10:30 AM", "10:40 AM"}) {
    SCOPED_TRACE(prefix);
    ASSERT_NE(titled(menu, prefix), nullptr);
    EXPECT_FALSE(titled(menu, prefix)->enabled);
    EXPECT_EQ(titled(menu, prefix)->argument, "");
    EXPECT_EQ(titled(menu, prefix)->action, "");
  }
}

TEST(StatusMenuCalendarTest, DeclinedMeetingsSayDeclinedAndAreStruckOut) {
  auto inputs = menuInputs();
  auto declined = meeting("Budget", 60min);
  declined.selfResponseStatus = "DECLINED";
  inputs.upcomingMeetings = {declined};
  const auto menu = buildStatusMenu(inputs);
  const auto* item = titled(menu, "10:00 AM");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->title, "10:00 AM · Budget (declined)");
  EXPECT_TRUE(item->struckOut);
  EXPECT_EQ(item->toolTip, "You declined this meeting");
}

TEST(StatusMenuCalendarTest, ItemTitlesFollowThePartsSwitchedOn) {
  struct Case {
    bool compact, time, title, duration;
    std::string expected;
  };
  const Case cases[] = {
      {false, true, true, false, "10:00 AM · Budget review"},
      {false, false, false, true, "1h 30m"},
      {false, false, false, false, "Upcoming meeting"},
      {true, false, false, false, "Meeting"},
      {true, true, true, true, "in 1h Budget review 1h 30m"},
  };
  for (const auto& c : cases) {
    MenuBarSettings settings;
    settings.compactCalendarSection = c.compact;
    settings.showMeetingTimeInMenu = c.time;
    settings.showMeetingTitleInMenu = c.title;
    settings.showMeetingDurationInMenu = c.duration;
    EXPECT_EQ(meetingMenuTitle(meeting("Budget review", 60min, 90min), settings, menuNow, "UTC"), c.expected);
  }
}

TEST(StatusMenuCalendarTest, SyncProblemShowsItsWarningEvenWithTheSectionOff) {
  auto inputs = menuInputs();
  inputs.settings.showCalendarSection = false;
  inputs.calendarStatusMessage = "Reconnect ana@example.com\n\n  to keep seeing meetings";
  inputs.upcomingMeetings = {meeting("Hidden", 60min)};
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs)),
            (std::vector<std::string>{"Calendar sync needs attention...",
                                      "[x] Reconnect ana@example.com · to keep seeing meetings", "---"}));
  inputs.calendarStatusMessage.reset();
  inputs.upcomingMeetings.clear();
  inputs.settings.showCalendarSection = true;
  EXPECT_EQ(calendarBlock(buildStatusMenu(inputs)), (std::vector<std::string>{"[x] No upcoming meetings", "---"}));
}

TEST(StatusMenuTextTest, RelativeStartTexts) {
  const std::pair<std::chrono::seconds, std::string> cases[] = {
      {45s, "now"}, {-600s, "now"}, {60s, "in 1m"}, {299s, "in 4m"}, {5min, "in 5m"},
      {61min, "in 1h 1m"}, {65min, "in 1h 5m"}, {120min, "in 2h"}, {179min + 59s, "in 2h 59m"},
  };
  for (const auto& [offset, text] : cases) EXPECT_EQ(relativeStartText(menuNow + offset, menuNow), text) << offset.count();
}

// The tray reads everything again on a timer only while something in the menu or its tooltip can
// change with the time alone; the rule is checked against the menu itself an hour and a half on.
TEST(StatusMenuTextTest, OnlyMeetingsMakeTheMenuMoveOnWithTime) {
  std::vector<std::pair<std::string, StatusMenuInputs>> cases;
  cases.emplace_back("idle", menuInputs());
  auto recording = menuInputs();
  recording.recordingState = RecordingState::paused;
  recording.dictation = DictationState::Kind::recording;
  recording.categories = {{"client-work", "Client Work", std::nullopt}};
  recording.alarmTitles = {"Microphone silent"};
  cases.emplace_back("recording with everything else", recording);
  auto problem = menuInputs();
  problem.calendarStatusMessage = "Reconnect ana@example.com";
  cases.emplace_back("a calendar problem", problem);
  auto listed = menuInputs();
  listed.upcomingMeetings = {meeting("Standup", 60min), meeting("Offsite", 26h)};
  listed.settings.showNextMeetingInTitle = false;
  listed.settings.compactCalendarSection = true;
  cases.emplace_back("meetings listed", listed);
  auto next = menuInputs();
  next.nextMeeting = meeting("Weekly sync", 12min);
  next.settings.showCalendarSection = false;
  cases.emplace_back("the next meeting in the tooltip", next);

  for (const auto& [name, inputs] : cases) {
    SCOPED_TRACE(name);
    auto later = inputs;
    later.now = inputs.now + 90min;
    const bool changes = buildStatusMenu(later) != buildStatusMenu(inputs) || statusToolTip(later) != statusToolTip(inputs);
    EXPECT_EQ(statusMenuMovesWithTime(inputs), changes);
  }
}

TEST(StatusMenuTextTest, DurationTexts) {
  const std::pair<double, std::optional<std::string>> cases[] = {
      {29, "1m"}, {89, "1m"}, {90, "2m"}, {59 * 60, "59m"}, {90 * 60, "1h 30m"}, {120 * 60, "2h"},
      {0, std::nullopt}, {-60, std::nullopt}, {std::nan(""), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(StatusMenuTextTest, NextMeetingLineAndToolTipFollowTheSettings) {
  auto inputs = menuInputs();
  EXPECT_EQ(nextMeetingLine(inputs), std::nullopt);
  EXPECT_EQ(statusToolTip(inputs), "Murmelvane");

  inputs.nextMeeting = meeting("Twenty characters!!!", 12min);
  EXPECT_EQ(nextMeetingLine(inputs), "in 12m · Twenty characters!!!");
  EXPECT_EQ(statusToolTip(inputs), "in 12m · Twenty characters!!!");
  inputs.nextMeeting->title = "Twenty-one characters";
  EXPECT_EQ(nextMeetingLine(inputs), "in 12m · Twenty-one charact...");
  EXPECT_EQ(statusToolTip(inputs), "in 12m · Twenty-one charact...\nTwenty-one characters");
  // The line opens the menu.
  EXPECT_EQ(buildStatusMenu(inputs).front().title, "Next meeting in 12m · Twenty-one charact...");
  EXPECT_FALSE(buildStatusMenu(inputs).front().enabled);

  inputs.settings.showMeetingTitleInTitle = false;
  EXPECT_EQ(nextMeetingLine(inputs), "in 12m");
  inputs.calendarStatusMessage = "Reconnect ana@example.com";
  EXPECT_EQ(statusToolTip(inputs), "in 12m\nTwenty-one characters\nReconnect ana@example.com");

  inputs.settings.showNextMeetingInTitle = false;
  EXPECT_EQ(nextMeetingLine(inputs), std::nullopt);
  EXPECT_EQ(statusToolTip(inputs), "Reconnect ana@example.com");
  EXPECT_EQ(buildStatusMenu(inputs).front().tag, recordingProblemTag);
}

TEST(StatusMenuQuitTest, QuitDecisions) {
  struct Case {
    bool duplicate;
    RecordingState state;
    int processing;
    QuitDecision decision;
  };
  const Case cases[] = {
      {false, RecordingState::idle, 0, QuitDecision::quitNow},
      {false, RecordingState::recording, 0, QuitDecision::confirmRecording},
      {false, RecordingState::paused, 2, QuitDecision::confirmRecording},
      {false, RecordingState::idle, 1, QuitDecision::confirmProcessing},
      {true, RecordingState::recording, 3, QuitDecision::quitNow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quitDecision(c.duplicate, c.state, c.processing), c.decision)
        << c.duplicate << " " << recordingStateName(c.state) << " " << c.processing;
  }
}

StatusItemInputs itemInputs(RecordingState state, DictationState::Kind dictation, int processing, bool calendar) {
  StatusItemInputs inputs;
  inputs.recordingState = state;
  inputs.dictation = dictation;
  inputs.backgroundProcessingCount = processing;
  inputs.calendarProblem = calendar;
  return inputs;
}

TEST(StatusItemLookTest, StateSymbolsInOrderOfPrecedence) {
  using Kind = DictationState::Kind;
  struct Case {
    StatusItemInputs inputs;
    std::string symbol;
    std::string description;
  };
  const Case cases[] = {
      {itemInputs(RecordingState::recording, Kind::recording, 2, true), "waveform.circle.fill", "Recording"},
      {itemInputs(RecordingState::paused, Kind::recording, 2, true), "pause.circle", "Paused"},
      {itemInputs(RecordingState::idle, Kind::recording, 2, true), "mic.circle.fill", "Dictating"},
      {itemInputs(RecordingState::idle, Kind::transcribing, 2, true), "text.cursor", "Dictation"},
      {itemInputs(RecordingState::idle, Kind::error, 1, true), "arrow.trianglehead.2.clockwise", "Processing"},
      {itemInputs(RecordingState::idle, Kind::idle, 0, true), "calendar.badge.exclamationmark", "Calendar Error"},
      {itemInputs(RecordingState::idle, Kind::idle, 0, false), "waveform", "Murmelvane"},
  };
  for (const auto& c : cases) {
    const auto look = statusItemLook(c.inputs);
    EXPECT_EQ(look.symbol, c.symbol);
    EXPECT_EQ(look.description, c.description);
    EXPECT_EQ(look.tint, StatusItemLook::Tint::none);
    EXPECT_EQ(look.toolTip, std::nullopt);
  }
}

TEST(StatusItemLookTest, AlarmLookIsSteadyForWarningsAndBlinksForAnUnacknowledgedCriticalAlarm) {
  StatusItemInputs inputs;
  inputs.recordingState = RecordingState::recording;
  inputs.alarmSeverity = RecordingAlarmSeverity::warning;
  inputs.alarmTitle = "Microphone is silent";
  auto look = statusItemLook(inputs, false);
  EXPECT_EQ(look.symbol, "exclamationmark.triangle.fill");
  EXPECT_EQ(look.description, "Recording problem");
  EXPECT_EQ(look.toolTip, "Recording problem: Microphone is silent");
  EXPECT_EQ(look.tint, StatusItemLook::Tint::orange) << "a warning never blinks";
  EXPECT_FALSE(look.blinks);

  inputs.alarmSeverity = RecordingAlarmSeverity::critical;
  inputs.unacknowledgedCriticalAlarm = true;
  EXPECT_TRUE(statusItemLook(inputs, true).blinks);
  EXPECT_EQ(statusItemLook(inputs, true).tint, StatusItemLook::Tint::red);
  EXPECT_EQ(statusItemLook(inputs, false).tint, StatusItemLook::Tint::none);

  inputs.unacknowledgedCriticalAlarm = false;  // acknowledged: steady red
  EXPECT_FALSE(statusItemLook(inputs, false).blinks);
  EXPECT_EQ(statusItemLook(inputs, false).tint, StatusItemLook::Tint::red);
}

TEST(CalendarProblemNoticeTest, OneNoticePerProblemWithinSixHours) {
  CalendarProblemNotice notice;
  EXPECT_EQ(notice.take(std::nullopt, menuNow), std::nullopt);
  EXPECT_EQ(notice.take("Reconnect ana@example.com\n  to see meetings", menuNow),
            "Reconnect ana@example.com · to see meetings");
  EXPECT_EQ(notice.take("Reconnect ana@example.com\nto see meetings", menuNow + 1h), std::nullopt) << "same body";
  EXPECT_EQ(notice.take(std::nullopt, menuNow + 2h), std::nullopt);
  EXPECT_EQ(notice.take("Reconnect ana@example.com\nto see meetings", menuNow + 3h), std::nullopt)
      << "back within six hours";
  EXPECT_EQ(notice.take("Calendar access was refused", menuNow + 3h), "Calendar access was refused") << "changed";
  EXPECT_EQ(notice.take("Calendar access was refused", menuNow + 9h), "Calendar access was refused") << "six hours on";
  const auto longBody = notice.take(std::string(400, 'x'), menuNow + 10h);
  ASSERT_TRUE(longBody);
  EXPECT_EQ(longBody->size(), 180u);
  EXPECT_EQ(longBody->substr(177), "...");
}

class MenuBarSettingsTest : public ::testing::Test {
 protected:
  platform::TempDir folder_;
  platform::Preferences preferences_{"murmelvane.test", folder_.path()};
};

TEST_F(MenuBarSettingsTest, ReadersApplyDefaultsTypesAndTheRange) {
  const MenuBarSettings defaults = MenuBarSettings::read(preferences_);
  EXPECT_EQ(defaults, MenuBarSettings{});
  EXPECT_TRUE(defaults.showNextMeetingInTitle && defaults.showMeetingTitleInTitle && defaults.showCalendarSection &&
              !defaults.compactCalendarSection && defaults.showMeetingTitleInMenu && defaults.showMeetingTimeInMenu &&
              !defaults.showMeetingDurationInMenu);
  EXPECT_EQ(defaults.maxMeetingsInMenu, 10);

  const std::pair<platform::Json, int> maxima[] = {{0, 1}, {-3, 1}, {13, 12}, {4, 4}, {12, 12}, {"seven", 10}, {7.5, 10}};
  for (const auto& [stored, read] : maxima) {
    if (stored.is_string()) {
      preferences_.set(MenuBarSettings::maxMeetingsInMenuKey, stored.get<std::string>());
    } else if (stored.is_number_integer()) {
      preferences_.set(MenuBarSettings::maxMeetingsInMenuKey, stored.get<int>());
    } else {
      preferences_.set(MenuBarSettings::maxMeetingsInMenuKey, stored.get<double>());
    }
    EXPECT_EQ(MenuBarSettings::read(preferences_).maxMeetingsInMenu, read) << stored.dump();
  }

  preferences_.set(MenuBarSettings::showCalendarSectionKey, "no");
  preferences_.set(MenuBarSettings::compactCalendarSectionKey, true);
  EXPECT_TRUE(MenuBarSettings::read(preferences_).showCalendarSection) << "text is not a Boolean";
  EXPECT_TRUE(MenuBarSettings::read(preferences_).compactCalendarSection);
}

TEST_F(MenuBarSettingsTest, RegisteredDefaultsReadTheSame) {
  MenuBarSettings::registerDefaults(preferences_);
  MenuBarSettings::registerDefaults(preferences_);
  EXPECT_EQ(MenuBarSettings::read(preferences_), MenuBarSettings{});
  EXPECT_EQ(preferences_.integerValue(MenuBarSettings::maxMeetingsInMenuKey), 10);
  EXPECT_FALSE(preferences_.contains(MenuBarSettings::maxMeetingsInMenuKey));
}

TEST_F(MenuBarSettingsTest, PageStoresEachChangeAndShowsTheExamples) {
  MenuBarSettingsModel page(preferences_);
  EXPECT_EQ(page.statusItemExample(), "in 12m · Weekly sync");
  EXPECT_EQ(page.menuItemExample(), "2:30 PM · Weekly sync");
  EXPECT_EQ(page.maxMeetingsChoiceIndex(), 3);

  page.setShowMeetingTitleInTitle(false);
  EXPECT_EQ(preferences_.boolValue(MenuBarSettings::showMeetingTitleInTitleKey), false);
  EXPECT_EQ(page.statusItemExample(), "in 12m");
  page.setShowNextMeetingInTitle(false);
  EXPECT_EQ(page.statusItemExample(), "Murmelvane icon only");
  EXPECT_FALSE(page.showMeetingTitleInTitle()) << "a disabled control keeps its value";

  page.setCompactCalendarSection(true);
  page.setShowMeetingDurationInMenu(true);
  EXPECT_EQ(page.menuItemExample(), "12m Weekly sync 30m");
  page.setShowMeetingTimeInMenu(false);
  page.setShowMeetingTitleInMenu(false);
  page.setShowMeetingDurationInMenu(false);
  EXPECT_EQ(page.menuItemExample(), "Meeting");
  page.setCompactCalendarSection(false);
  EXPECT_EQ(page.menuItemExample(), "Upcoming meeting");
  page.setShowMeetingDurationInMenu(true);
  EXPECT_EQ(page.menuItemExample(), "30m");
  page.setShowCalendarSection(false);
  EXPECT_EQ(page.menuItemExample(), "Calendar section hidden");
}

// A change announces only the properties whose values it changed, the maximum's signal once for
// the count and its place among the choices; a change that moves no value announces nothing. Each
// change runs the announcements it posts, so a key written elsewhere is told as one the page wrote.
TEST_F(MenuBarSettingsTest, AChangeAnnouncesOnlyWhatItChanged) {
  testing::qtApplication();
  PreferencesModel preferences(preferences_);
  MenuBarSettingsModel page(preferences_, &preferences);
  testing::NotifySpy spy(page, MenuBarSettingsModel::staticMetaObject);

  // In order, each from where the one before left the page.
  const testing::AnnouncedStep cases[] = {
      {"the meeting's title off in the tray", [&] { page.setShowMeetingTitleInTitle(false); },
       {"showMeetingTitleInTitleChanged", "statusItemExampleChanged"}},
      {"the same again", [&] { page.setShowMeetingTitleInTitle(false); }, {}},
      {"the next meeting off in the tray", [&] { page.setShowNextMeetingInTitle(false); },
       {"showNextMeetingInTitleChanged", "statusItemExampleChanged"}},
      {"the title on again behind the icon alone", [&] { page.setShowMeetingTitleInTitle(true); },
       {"showMeetingTitleInTitleChanged"}},
      {"the duration in the menu", [&] { page.setShowMeetingDurationInMenu(true); },
       {"showMeetingDurationInMenuChanged", "menuItemExampleChanged"}},
      {"the compact section", [&] { page.setCompactCalendarSection(true); },
       {"compactCalendarSectionChanged", "menuItemExampleChanged"}},
      {"the section hidden", [&] { page.setShowCalendarSection(false); },
       {"showCalendarSectionChanged", "menuItemExampleChanged"}},
      {"the time left out of the hidden section", [&] { page.setShowMeetingTimeInMenu(false); },
       {"showMeetingTimeInMenuChanged"}},
      {"a maximum among the choices", [&] { page.setMaxMeetingsInMenu(5); }, {"maxMeetingsInMenuChanged"}},
      {"a maximum past the range", [&] { page.setMaxMeetingsInMenu(40); }, {"maxMeetingsInMenuChanged"}},
      {"another past the range, read as the same", [&] { page.setMaxMeetingsInMenu(13); }, {}},
      {"the page shown", [&] { page.pageShown(); }, {}},
      {"a key written elsewhere", [&] { preferences_.set(MenuBarSettings::showMeetingTitleInMenuKey, false); },
       {"showMeetingTitleInMenuChanged"}},
      {"a key of another page written elsewhere", [&] { preferences_.set(std::string("whisper_language"), "es"); },
       {}},
  };
  for (const auto& step : cases)
    EXPECT_EQ(spy.duringAndPosted(step.change), step.announced) << step.what;
  // The count and its place moved together: their signal went once.
  spy.during([&] { page.setMaxMeetingsInMenu(3); });
  EXPECT_EQ(spy.count("maxMeetingsInMenuChanged"), 1);
  EXPECT_EQ(page.maxMeetingsChoiceIndex(), 0);
}

TEST_F(MenuBarSettingsTest, ShowingThePageWritesTheClampedMaximumBack) {
  MenuBarSettingsModel page(preferences_);
  const std::pair<int, int> cases[] = {{0, 1}, {13, 12}, {4, 4}};
  for (const auto& [stored, written] : cases) {
    preferences_.set(MenuBarSettings::maxMeetingsInMenuKey, stored);
    page.pageShown();
    EXPECT_EQ(preferences_.integerValue(MenuBarSettings::maxMeetingsInMenuKey), written);
  }
  EXPECT_EQ(page.maxMeetingsChoiceIndex(), -1) << "4 is none of the picker's choices";
}

}  // namespace
}  // namespace murmelvane::app
