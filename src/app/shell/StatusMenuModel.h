// The tray menu: its tree built from a snapshot of the application's state (recording, dictation,
// processing mode, folders, language, the calendar's meetings and problems, the recording alarms),
// the texts of its calendar section, and the model that gathers the snapshot from the engine's
// objects, rebuilds the tree when any of them changes and runs what an item does.
//
// Threading: the rules are pure functions; StatusMenuModel is a QObject of the main thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/RecordingState.h"
#include "app/dictation/DictationState.h"
#include "app/settings/MenuBarSettingsModel.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarEvent.h"
#include "core/recap/AIProvider.h"
#include "core/session/RecordingCategory.h"
#include "platform/Clock.h"

namespace murmelvane::platform {
class Preferences;
}

namespace murmelvane::app {

class AppCoordinator;
class CalendarManager;
class CategoryManager;
class DictationManager;
class PreferencesModel;
class RecorderChoices;
class RecordingAlarmCenter;
struct ActiveRecordingAlarm;

// Tags of the items that the refresh and the alarm indicator find again.
enum StatusMenuTag {
  recordTag = 200,
  overlayTag = 201,
  pauseTag = 202,
  dictationTag = 203,
  updateCheckTag = 204,
  recordingProblemTag = 205,
  recordingProblemSeparatorTag = 206,
  discardTag = 207,
};

// One node of the menu: an item (with an action, or a disabled line), a separator, or an item
// that opens a submenu of its children.
struct StatusMenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  int tag = 0;
  std::string action;    // what choosing it does; empty for a line that only informs
  std::string argument;  // the choice it stands for (a mode, a folder's slug, a language, a link)
  std::string account;   // a meeting link's calendar account
  std::string title;
  bool enabled = true;
  bool visible = true;
  bool checkable = false;
  bool checked = false;
  std::string icon;         // a symbol name, or "#rrggbb": a calendar's colour bar
  std::string iconText;     // what the icon says to a screen reader
  std::string shortcut;     // the key hint shown beside the title ("Ctrl+Alt+R")
  std::string toolTip;
  bool struckOut = false;   // a declined meeting
  std::vector<StatusMenuEntry> children;

  bool operator==(const StatusMenuEntry&) const = default;
};

// What one build of the menu reads.
struct StatusMenuInputs {
  RecordingState recordingState = RecordingState::idle;
  DictationState::Kind dictation = DictationState::Kind::idle;
  bool overlayVisible = false;
  bool manualUpdateCheckInProgress = false;
  // The mode the next recording is processed in and the recap provider, as the engine resolved them.
  ProcessingMode processingMode = ProcessingMode::gemini;
  AIProvider aiProvider = AIProvider::gemini;
  std::optional<std::string> whisperLanguage;  // as stored
  std::vector<RecordingCategory> categories;   // the user's folders, in stored order
  std::string activeCategorySlug;
  std::string activeCategoryName = std::string(RecordingCategory::mainFolderName);
  bool dictationEnabled = true;
  std::string dictationShortcut = "Alt+D";
  std::optional<std::string> calendarStatusMessage;
  std::vector<CalendarEvent> upcomingMeetings;  // in the calendar's order
  std::optional<CalendarEvent> nextMeeting;     // within four hours, not declined
  MenuBarSettings settings;
  std::vector<std::string> alarmTitles;  // the recording alarms' titles, the primary one first
  platform::TimePoint now{};
  std::string timeZone;  // "" = the system's
};

// "now" below one minute (also for a start that passed), "in 5m", "in 1h 5m", "in 2h".
std::string relativeStartText(platform::TimePoint start, platform::TimePoint now);
// Whole minutes, halves away from zero, at least one: "29m", "1h 30m", "2h"; none for a duration
// that is not positive and finite.
std::optional<std::string> durationText(double seconds);
// "Today", "Tomorrow", else "Tue Mar 3".
std::string dayLabel(platform::TimePoint day, platform::TimePoint now, const std::string& timeZone = "");
std::string meetingMenuTitle(const CalendarEvent& meeting, const MenuBarSettings& settings, platform::TimePoint now,
                             const std::string& timeZone = "");
// The line about the next meeting ("in 12m · Weekly sync"), none when there is no meeting to show
// or the settings hide it. The tray shows it in its tooltip and as the menu's first line.
std::optional<std::string> nextMeetingLine(const StatusMenuInputs& inputs);
std::string statusToolTip(const StatusMenuInputs& inputs);

std::vector<StatusMenuEntry> buildStatusMenu(const StatusMenuInputs& inputs);
// Whether the menu or its tooltip can change with the time alone: only meetings' start times
// ("in 12m") move on by themselves; everything else changes when its source says so.
bool statusMenuMovesWithTime(const StatusMenuInputs& inputs);
// The entry with `tag` anywhere in the tree, or null.
const StatusMenuEntry* findStatusMenuEntry(const std::vector<StatusMenuEntry>& entries, int tag);

// What a quit request does.
enum class QuitDecision { quitNow, confirmRecording, confirmProcessing };
QuitDecision quitDecision(bool terminatingDuplicate, RecordingState state, int backgroundProcessingCount);

class StatusMenuModel : public QObject {
  Q_OBJECT

 public:
  // What the menu reaches outside the engine's objects; an empty hook leaves its item doing nothing.
  struct Hooks {
    std::function<void(const std::optional<std::string>& tab)> openSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    std::function<void()> showRecordingAlarm;
    std::function<bool()> overlayVisible;
    std::function<bool()> manualUpdateCheckInProgress;
  };

  struct Sources {
    AppCoordinator* coordinator = nullptr;  // required
    DictationManager* dictation = nullptr;
    CategoryManager* categories = nullptr;
    CalendarManager* calendar = nullptr;
    RecordingAlarmCenter* alarmCenter = nullptr;
    platform::Preferences* preferences = nullptr;  // required
    PreferencesModel* preferencesModel = nullptr;
    // The processing mode and the provider, and the mode's choice; required.
    RecorderChoices* choices = nullptr;
    const platform::Clock* clock = &platform::Clock::system();
  };

  StatusMenuModel(Sources sources, Hooks hooks, QObject* parent = nullptr);

  const std::vector<StatusMenuEntry>& entries() const { return entries_; }
  const StatusMenuInputs& inputs() const { return inputs_; }
  // Whether it reads everything again every half minute, as it does while meetings are listed.
  bool movesOnByItself() const { return minuteTick_.isActive(); }
  QString toolTip() const { return QString::fromStdString(statusToolTip(inputs_)); }

  // Reads everything again and announces `changed` when the tree or the tooltip differs.
  void rebuild();
  // What choosing the item with `action` does; the choice items carry their argument. The record,
  // pause, dictation, overlay and discard actions run on a later turn of the loop (after the menu
  // has closed), then the menu is rebuilt.
  void trigger(const std::string& action, const std::string& argument = {}, const std::string& account = {});

 signals:
  void changed();

 private:
  StatusMenuInputs gather() const;
  void scheduleRebuild();
  void confirmDiscardRecording();

  Sources sources_;
  Hooks hooks_;
  StatusMenuInputs inputs_;
  std::vector<StatusMenuEntry> entries_;
  QString toolTip_;
  // Preference changes come in bursts (a page's several keys): one rebuild 250 ms after the last.
  QTimer preferencesQuiet_;
  QTimer minuteTick_;
};

}  // namespace murmelvane::app
