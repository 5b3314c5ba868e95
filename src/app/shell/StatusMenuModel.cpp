// The tray menu's tree, its calendar texts, and the model that keeps it in step with the engine.
#include "app/shell/StatusMenuModel.h"

#include <QColor>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/calendar/CalendarManager.h"
#include "app/categories/CategoryManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"
#include "app/dictation/HotkeyManager.h"
#include "app/dictation/KeyboardShortcutConfiguration.h"
#include "app/kit/NonModalAlert.h"
#include "app/state/PreferencesModel.h"
#include "app/state/RecorderChoices.h"
#include "app/style/InterfaceHelpers.h"
#include "core/alarms/RecordingAlarmCode.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIProvider.h"
#include "platform/Dates.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace murmelvane::app {

namespace {

using namespace std::chrono_literals;

const platform::Log& menuLog() {
  static const platform::Log log("shell", "StatusMenu");
  return log;
}

StatusMenuEntry menuItem(std::string title, std::string action, int tag = 0) {
  StatusMenuEntry entry;
  entry.title = std::move(title);
  entry.action = std::move(action);
  entry.tag = tag;
  return entry;
}

StatusMenuEntry menuLine(std::string title) {
  StatusMenuEntry entry;
  entry.title = std::move(title);
  entry.enabled = false;
  return entry;
}

StatusMenuEntry menuSeparator(int tag = 0) {
  StatusMenuEntry entry;
  entry.kind = StatusMenuEntry::Kind::separator;
  entry.tag = tag;
  return entry;
}

StatusMenuEntry menuChoice(std::string title, std::string action, std::string argument, bool checked) {
  StatusMenuEntry entry = menuItem(std::move(title), std::move(action));
  entry.argument = std::move(argument);
  entry.checkable = true;
  entry.checked = checked;
  return entry;
}

std::chrono::sys_days menuCivilDay(platform::TimePoint time, const std::string& timeZone) {
  const auto civil = platform::Dates::civil(time, timeZone);
  return std::chrono::sys_days(std::chrono::year(civil.year) / civil.month / civil.day);
}

bool isActiveRecording(RecordingState state) { return state == RecordingState::recording || state == RecordingState::paused; }

void addCalendarBlock(std::vector<StatusMenuEntry>& menu, const StatusMenuInputs& inputs) {
  if (inputs.calendarStatusMessage) {
    StatusMenuEntry warning = menuItem("Calendar sync needs attention...", "openSettings");
    warning.icon = "calendar.badge.exclamationmark";
    warning.iconText = "Calendar Error";
    menu.push_back(std::move(warning));
    menu.push_back(menuLine(condensedLine(*inputs.calendarStatusMessage, 95)));
    menu.push_back(menuSeparator());
  }
  const MenuBarSettings& settings = inputs.settings;
  if (!settings.showCalendarSection) return;
  const auto& meetings = inputs.upcomingMeetings;
  if (meetings.empty()) {
    menu.push_back(menuLine("No upcoming meetings"));
  } else {
    const std::size_t shown = std::min<std::size_t>(meetings.size(), static_cast<std::size_t>(settings.maxMeetingsInMenu));
    std::optional<std::chrono::sys_days> lastDay;
    for (std::size_t i = 0; i < shown; ++i) {
      const CalendarEvent& meeting = meetings[i];
      const auto day = menuCivilDay(meeting.startDate, inputs.timeZone);
      if (!settings.compactCalendarSection && day != lastDay) {
        if (i >= 1) menu.push_back(menuSeparator());
        menu.push_back(menuLine(dayLabel(meeting.startDate, inputs.now, inputs.timeZone)));
        lastDay = day;
      }
      StatusMenuEntry entry = menuItem(meetingMenuTitle(meeting, settings, inputs.now, inputs.timeZone), "openMeetingLink");
      // Only web links are opened: anyone can write a link into an invitation.
      const bool opens = meeting.meetingLink && QString::fromStdString(*meeting.meetingLink).startsWith("https://", Qt::CaseInsensitive);
      if (opens) {
        entry.argument = *meeting.meetingLink;
        entry.account = meeting.accountEmail;
      } else {
        entry.action.clear();
      }
      entry.enabled = opens;
      const auto colour = meeting.calendarColor ? HexColor::parseStrict(*meeting.calendarColor) : std::nullopt;
      entry.icon = colour ? QColor(colour->red, colour->green, colour->blue).name().toStdString() : "#0a84ff";
      if (meeting.isDeclined()) {
        entry.struckOut = true;
        entry.title += " (declined)";
        entry.toolTip = "You declined this meeting";
      }
      menu.push_back(std::move(entry));
    }
    if (meetings.size() > shown) {
      menu.push_back(menuSeparator());
      menu.push_back(menuLine("+ " + std::to_string(meetings.size() - shown) + " more meetings"));
    }
  }
  menu.push_back(menuSeparator());
}

}  // namespace

std::string relativeStartText(platform::TimePoint start, platform::TimePoint now) {
  const long long minutes = std::chrono::duration_cast<std::chrono::seconds>(start - now).count() / 60;
  if (minutes < 1) return "now";
  if (minutes < 60) return "in " + std::to_string(minutes) + "m";
  if (minutes % 60 != 0) return "in " + std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
  return "in " + std::to_string(minutes / 60) + "h";
}

std::optional<std::string> durationText(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  const long long minutes = std::max<long long>(1, std::llround(seconds / 60.0));
  if (minutes < 60) return std::to_string(minutes) + "m";
  std::string text = std::to_string(minutes / 60) + "h";
  if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + "m";
  return text;
}

std::string dayLabel(platform::TimePoint day, platform::TimePoint now, const std::string& timeZone) {
  const auto difference = (menuCivilDay(day, timeZone) - menuCivilDay(now, timeZone)).count();
  if (difference == 0) return "Today";
  if (difference == 1) return "Tomorrow";
  return platform::Dates::format(day, "EEE MMM d", timeZone, "en_US");
}

std::string meetingMenuTitle(const CalendarEvent& meeting, const MenuBarSettings& settings, platform::TimePoint now,
                             const std::string& timeZone) {
  const bool compact = settings.compactCalendarSection;
  std::vector<std::string> parts;
  if (settings.showMeetingTimeInMenu) {
    parts.push_back(compact ? relativeStartText(meeting.startDate, now)
                            : platform::Dates::format(meeting.startDate, "h:mm a", timeZone, "en_US"));
  }
  if (settings.showMeetingTitleInMenu) parts.push_back(condensedLine(meeting.title, compact ? 28 : 34));
  if (settings.showMeetingDurationInMenu) {
    const double seconds = std::chrono::duration<double>(meeting.endDate - meeting.startDate).count();
    if (auto text = durationText(seconds)) parts.push_back(*text);
  }
  if (parts.empty()) return compact ? "Meeting" : "Upcoming meeting";
  std::string title;
  for (const auto& part : parts) {
    if (!title.empty()) title += compact ? " " : " · ";
    title += part;
  }
  return title;
}

bool statusMenuMovesWithTime(const StatusMenuInputs& inputs) {
  return !inputs.upcomingMeetings.empty() || inputs.nextMeeting.has_value();
}

std::optional<std::string> nextMeetingLine(const StatusMenuInputs& inputs) {
  if (!inputs.nextMeeting || !inputs.settings.showNextMeetingInTitle) return std::nullopt;
  std::string text = relativeStartText(inputs.nextMeeting->startDate, inputs.now);
  if (inputs.settings.showMeetingTitleInTitle) {
    // Counted in characters as a person sees them, not in bytes.
    const QString title = QString::fromStdString(inputs.nextMeeting->title);
    const QString shown = title.size() > 20 ? title.left(18) + "..." : title;
    text += " · " + shown.toStdString();
  }
  return text;
}

std::string statusToolTip(const StatusMenuInputs& inputs) {
  std::optional<std::string> status;
  if (inputs.calendarStatusMessage) status = condensedLine(*inputs.calendarStatusMessage, 160);
  if (const auto next = nextMeetingLine(inputs)) {
    std::string tip = *next;
    // The full title, unless the line already shows it whole.
    const bool shownWhole = inputs.settings.showMeetingTitleInTitle &&
                            QString::fromStdString(inputs.nextMeeting->title).size() <= 20;
    if (!shownWhole) tip += "\n" + inputs.nextMeeting->title;
    if (status) tip += "\n" + *status;
    return tip;
  }
  return status.value_or("Murmelvane");
}

std::vector<StatusMenuEntry> buildStatusMenu(const StatusMenuInputs& inputs) {
  std::vector<StatusMenuEntry> menu;
  const bool active = isActiveRecording(inputs.recordingState);

  if (const auto next = nextMeetingLine(inputs)) {
    menu.push_back(menuLine("Next meeting " + *next));
    menu.push_back(menuSeparator());
  }

  StatusMenuEntry problem = menuItem("Recording problem", "showRecordingAlarm", recordingProblemTag);
  problem.icon = "exclamationmark.triangle.fill";
  problem.iconText = "Recording problem";
  problem.visible = !inputs.alarmTitles.empty();
  if (problem.visible) {
    problem.title = inputs.alarmTitles.size() < 2
                        ? inputs.alarmTitles.front() + "…"
                        : inputs.alarmTitles.front() + " (+" + std::to_string(inputs.alarmTitles.size() - 1) + " more)…";
  }
  menu.push_back(problem);
  StatusMenuEntry problemSeparator = menuSeparator(recordingProblemSeparatorTag);
  problemSeparator.visible = problem.visible;
  menu.push_back(problemSeparator);

  addCalendarBlock(menu, inputs);

  StatusMenuEntry record = menuItem(active ? "Stop Recording" : "Start Recording", "toggleRecording", recordTag);
  record.checkable = true;
  record.checked = active;
  record.shortcut = "Ctrl+Alt+R";
  menu.push_back(record);

  StatusMenuEntry dictation = menuItem("Start Dictation", "toggleDictation", dictationTag);
  dictation.checkable = true;
  switch (inputs.dictation) {
    case DictationState::Kind::loadingModel:
    case DictationState::Kind::transcribing:
    case DictationState::Kind::pasting:
      dictation.title = "Dictation Working...";
      dictation.checked = true;
      dictation.enabled = false;
      break;
    case DictationState::Kind::recording:
      dictation.title = "Stop Dictation and Paste";
      dictation.checked = true;
      break;
    case DictationState::Kind::idle:
    case DictationState::Kind::error: break;
  }
  if (inputs.dictationEnabled) dictation.shortcut = inputs.dictationShortcut;
  menu.push_back(dictation);

  StatusMenuEntry pause = menuItem(inputs.recordingState == RecordingState::paused ? "Resume Recording" : "Pause Recording",
                               "togglePauseRecording", pauseTag);
  pause.checkable = true;
  pause.checked = inputs.recordingState == RecordingState::paused;
  pause.visible = active;
  pause.enabled = active;
  menu.push_back(pause);

  StatusMenuEntry discard = menuItem("Discard Recording…", "discardRecording", discardTag);
  discard.visible = active;
  discard.enabled = active;
  menu.push_back(discard);

  StatusMenuEntry overlay = menuItem(inputs.overlayVisible ? "Hide Overlay" : "Show Overlay", "showOverlay", overlayTag);
  overlay.checkable = true;
  overlay.checked = inputs.overlayVisible;
  overlay.visible = active || inputs.overlayVisible;
  overlay.enabled = overlay.visible;
  overlay.shortcut = "Ctrl+Alt+O";
  menu.push_back(overlay);

  const ProcessingMode mode = inputs.processingMode;
  StatusMenuEntry modes = menuItem("Mode: " + title(mode), "");
  modes.kind = StatusMenuEntry::Kind::submenu;
  for (ProcessingMode each : RecorderChoices::offeredProcessingModes(inputs.aiProvider))
    modes.children.push_back(menuChoice(title(each), "setProcessingMode", rawValue(each), each == mode));
  menu.push_back(modes);

  if (!inputs.categories.empty()) {
    StatusMenuEntry folders = menuItem("Folder: " + inputs.activeCategoryName, "");
    folders.kind = StatusMenuEntry::Kind::submenu;
    folders.children.push_back(menuChoice(std::string(RecordingCategory::mainFolderName), "setCategory", "",
                                      inputs.activeCategorySlug.empty()));
    for (const auto& category : inputs.categories) {
      folders.children.push_back(
          menuChoice(category.name, "setCategory", category.slug, category.slug == inputs.activeCategorySlug));
    }
    menu.push_back(folders);
  }

  if (mode == ProcessingMode::whisper || mode == ProcessingMode::hybrid) {
    const std::string language = inputs.whisperLanguage.value_or("auto");
    StatusMenuEntry languages = menuItem("Whisper Language", "");
    languages.kind = StatusMenuEntry::Kind::submenu;
    for (const auto& [title, code] : {std::pair{"Auto-detect", "auto"}, {"English", "en"}, {"Spanish", "es"}}) {
      languages.children.push_back(menuChoice(title, "setWhisperLanguage", code, language == code));
    }
    menu.push_back(languages);
  }

  menu.push_back(menuSeparator());
  StatusMenuEntry settings = menuItem("Settings...", "openSettings");
  settings.shortcut = "Ctrl+,";
  menu.push_back(settings);
  StatusMenuEntry update = menuItem(inputs.manualUpdateCheckInProgress ? "Checking for Updates…" : "Check for Updates…",
                                "checkForUpdates", updateCheckTag);
  update.enabled = !inputs.manualUpdateCheckInProgress;
  menu.push_back(update);
  StatusMenuEntry quit = menuItem("Quit Murmelvane", "quit");
  quit.shortcut = "Ctrl+Q";
  menu.push_back(quit);
  return menu;
}

const StatusMenuEntry* findStatusMenuEntry(const std::vector<StatusMenuEntry>& entries, int tag) {
  for (const auto& entry : entries) {
    if (entry.tag == tag) return &entry;
    if (const auto* found = findStatusMenuEntry(entry.children, tag)) return found;
  }
  return nullptr;
}

QuitDecision quitDecision(bool terminatingDuplicate, RecordingState state, int backgroundProcessingCount) {
  if (terminatingDuplicate) return QuitDecision::quitNow;
  if (isActiveRecording(state)) return QuitDecision::confirmRecording;
  if (backgroundProcessingCount > 0) return QuitDecision::confirmProcessing;
  return QuitDecision::quitNow;
}

StatusMenuModel::StatusMenuModel(Sources sources, Hooks hooks, QObject* parent)
    : QObject(parent), sources_(sources), hooks_(std::move(hooks)) {
  if (sources_.coordinator == nullptr || sources_.preferences == nullptr || sources_.choices == nullptr)
    throw std::invalid_argument("StatusMenuModel needs the coordinator, the preferences and the recorder's choices");
  preferencesQuiet_.setSingleShot(true);
  preferencesQuiet_.setInterval(250ms);
  connect(&preferencesQuiet_, &QTimer::timeout, this, &StatusMenuModel::rebuild);
  // The relative start times ("in 12m") move on by themselves; rebuild starts the tick while any
  // are listed.
  minuteTick_.setInterval(30s);
  connect(&minuteTick_, &QTimer::timeout, this, &StatusMenuModel::rebuild);

  const auto later = [this] { scheduleRebuild(); };
  auto& recording = sources_.coordinator->recording();
  connect(&recording, &RecordingControl::recordingStateChanged, this, later);
  connect(&sources_.coordinator->processing(), &ProcessingActivities::backgroundProcessingCountChanged, this, later);
  if (sources_.dictation) connect(sources_.dictation, &DictationManager::stateChanged, this, later);
  for (auto signal : {&RecorderChoices::processingModeChanged, &RecorderChoices::aiProviderChanged})
    connect(sources_.choices, signal, this, later);
  if (sources_.categories) {
    connect(sources_.categories, &CategoryManager::categoriesChanged, this, later);
    connect(sources_.categories, &CategoryManager::activeCategorySlugChanged, this, later);
  }
  if (sources_.calendar) {
    connect(sources_.calendar, &CalendarManager::meetingsChanged, this, later);
    connect(sources_.calendar, &CalendarManager::accountsChanged, this, later);
  }
  if (sources_.alarmCenter) {
    connect(sources_.alarmCenter, &RecordingAlarmCenter::primaryAlarmChanged, this, &StatusMenuModel::rebuild);
  }
  if (sources_.preferencesModel) {
    connect(sources_.preferencesModel, &PreferencesModel::preferenceChanged, this,
            [this] { preferencesQuiet_.start(); });
  }
  rebuild();
}

void StatusMenuModel::scheduleRebuild() {
  QMetaObject::invokeMethod(this, &StatusMenuModel::rebuild, Qt::QueuedConnection);
}

StatusMenuInputs StatusMenuModel::gather() const {
  StatusMenuInputs inputs;
  platform::Preferences& preferences = *sources_.preferences;
  inputs.now = sources_.clock->now();
  inputs.recordingState = sources_.coordinator->recording().recordingState();
  if (sources_.dictation) inputs.dictation = sources_.dictation->state().kind;
  inputs.overlayVisible = hooks_.overlayVisible && hooks_.overlayVisible();
  inputs.manualUpdateCheckInProgress = hooks_.manualUpdateCheckInProgress && hooks_.manualUpdateCheckInProgress();
  inputs.processingMode = sources_.choices->processingMode();
  inputs.aiProvider = sources_.choices->aiProvider();
  inputs.whisperLanguage = preferences.stringValue(PreferenceKeys::whisperLanguage);
  if (sources_.categories) {
    inputs.categories = sources_.categories->categories();
    inputs.activeCategorySlug = sources_.categories->activeCategorySlug();
    inputs.activeCategoryName = sources_.categories->activeCategory().name;
    if (inputs.activeCategoryName.empty()) inputs.activeCategoryName = RecordingCategory::mainFolderName;
  }
  inputs.dictationEnabled = preferences.boolValue(HotkeyManager::dictationEnabledKey).value_or(true);
  inputs.dictationShortcut = KeyboardShortcutConfiguration::load(preferences).displayText();
  if (sources_.calendar) {
    inputs.calendarStatusMessage = sources_.calendar->syncStatusMessage();
    inputs.upcomingMeetings = sources_.calendar->upcomingMeetings();
    inputs.nextMeeting = sources_.calendar->nextMeeting(4);
  }
  inputs.settings = MenuBarSettings::read(preferences);
  if (sources_.alarmCenter) {
    for (const auto& alarm : sources_.alarmCenter->snapshot().alarms) {
      inputs.alarmTitles.emplace_back(recordingAlarmTitle(alarm.code));
    }
  }
  return inputs;
}

void StatusMenuModel::rebuild() {
  inputs_ = gather();
  // Without meetings nothing changes until a source says so, and a waiting tray stays asleep.
  if (!statusMenuMovesWithTime(inputs_)) {
    minuteTick_.stop();
  } else if (!minuteTick_.isActive()) {
    minuteTick_.start();
  }
  auto entries = buildStatusMenu(inputs_);
  const QString tip = toolTip();
  if (entries == entries_ && tip == toolTip_) return;
  entries_ = std::move(entries);
  toolTip_ = tip;
  emit changed();
}

void StatusMenuModel::trigger(const std::string& action, const std::string& argument, const std::string& account) {
  AppCoordinator& coordinator = *sources_.coordinator;
  // The recording and dictation actions act once the menu has closed, then the menu follows.
  const auto afterMenu = [this](std::function<void()> work) {
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
          work();
          rebuild();
        },
        Qt::QueuedConnection);
  };
  if (action == "toggleRecording") {
    afterMenu([&coordinator] {
      auto& recording = coordinator.recording();
      if (recording.isIdle()) {
        recording.requestStartRecording(std::nullopt);
      } else {
        recording.stopRecording();
      }
    });
  } else if (action == "togglePauseRecording") {
    afterMenu([&coordinator] {
      if (!coordinator.recording().isIdle()) coordinator.recording().togglePause();
    });
  } else if (action == "toggleDictation") {
    if (sources_.dictation) afterMenu([dictation = sources_.dictation] { dictation->handleHotkeyPressed(); });
  } else if (action == "showOverlay") {
    afterMenu([&coordinator] { coordinator.recording().toggleOverlay(); });
  } else if (action == "discardRecording") {
    afterMenu([this] { confirmDiscardRecording(); });
  } else if (action == "showRecordingAlarm") {
    if (hooks_.showRecordingAlarm) hooks_.showRecordingAlarm();
  } else if (action == "setProcessingMode") {
    // Made as every view makes it: an unknown mode is refused there.
    sources_.choices->selectProcessingMode(QString::fromStdString(argument));
    rebuild();
  } else if (action == "setWhisperLanguage") {
    if (argument != "auto" && argument != "en" && argument != "es") return;
    try {
      sources_.preferences->set(PreferenceKeys::whisperLanguage, argument);
    } catch (const std::exception& error) {
      menuLog().error(std::string("Could not store the Whisper language: ") + error.what());
    }
    rebuild();
  } else if (action == "setCategory") {
    // The main folder's empty slug clears the active folder.
    if (sources_.categories) {
      sources_.categories->activate(QString::fromStdString(RecordingCategory::normalizedSlug(argument)));
    }
  } else if (action == "openSettings") {
    if (hooks_.openSettings) hooks_.openSettings(std::nullopt);
  } else if (action == "checkForUpdates") {
    if (hooks_.checkForUpdates) hooks_.checkForUpdates();
  } else if (action == "quit") {
    if (hooks_.quit) hooks_.quit();
  } else if (action == "openMeetingLink") {
    if (sources_.calendar && !argument.empty()) sources_.calendar->openMeetingLink(argument, account);
  }
}

void StatusMenuModel::confirmDiscardRecording() {
  RecordingControl& recording = sources_.coordinator->recording();
  const auto folder = recording.activeRecordingFolder();
  if (!folder) return;
  NonModalAlert::show(
      "Discard this recording?",
      "Murmelvane stops recording and moves this session to the Trash. Nothing is transcribed, recapped or "
      "uploaded. You can still put it back from the Trash.",
      NonModalAlert::Style::warning,
      {{"Keep Recording", {}},
       {"Discard Recording", [&recording, folder] { recording.discardCurrentRecording(folder); }}});
}

}  // namespace murmelvane::app
