// The tray icon's look: which symbol tells the state at a glance (recording, paused, dictating,
// processing, a calendar problem, or idle), and the alarm look that overrides it while a recording
// has a problem: a warning triangle tinted orange or red, blinking every 0.6 s while a critical
// alarm waits for the user.
//
// Threading: the rule is a pure function; StatusItemModel is a QObject of the main thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "app/coordinator/RecordingState.h"
#include "app/dictation/DictationState.h"
#include "core/alarms/RecordingAlarmCode.h"

namespace murmelvane::app {

class AppCoordinator;
class CalendarManager;
class DictationManager;
class RecordingAlarmCenter;

struct StatusItemInputs {
  RecordingState recordingState = RecordingState::idle;
  DictationState::Kind dictation = DictationState::Kind::idle;
  int backgroundProcessingCount = 0;
  bool calendarProblem = false;
  // The primary alarm, when a recording has a problem.
  std::optional<RecordingAlarmSeverity> alarmSeverity;
  std::string alarmTitle;
  bool unacknowledgedCriticalAlarm = false;
};

struct StatusItemLook {
  enum class Tint { none, orange, red };
  std::string symbol;
  std::string description;  // what a screen reader says
  Tint tint = Tint::none;
  std::optional<std::string> toolTip;  // the alarm's; otherwise the menu's
  bool blinks = false;
  bool operator==(const StatusItemLook&) const = default;
};

// The state symbol, then the alarm look over it; `blinkOn` is the blink's phase (true when no
// blink runs).
StatusItemLook statusItemLook(const StatusItemInputs& inputs, bool blinkOn = true);

class StatusItemModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds blinkInterval{600};

  struct Sources {
    AppCoordinator* coordinator = nullptr;  // required
    DictationManager* dictation = nullptr;
    CalendarManager* calendar = nullptr;
    RecordingAlarmCenter* alarmCenter = nullptr;
  };

  explicit StatusItemModel(Sources sources, QObject* parent = nullptr);

  const StatusItemLook& look() const { return look_; }
  bool isBlinking() const { return blinkTimer_.isActive(); }
  // One turn of the blink (the timer's tick; tests turn it by hand).
  void tick();
  // Reads the state again; announces `changed` when the look differs.
  void refresh();

 signals:
  void changed();

 private:
  StatusItemInputs gather() const;

  Sources sources_;
  StatusItemLook look_;
  bool blinkOn_ = true;
  QTimer blinkTimer_;
};

}  // namespace murmelvane::app
