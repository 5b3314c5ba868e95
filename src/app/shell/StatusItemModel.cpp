// The tray icon's state symbol and alarm look.
#include "app/shell/StatusItemModel.h"

#include "app/alarms/RecordingAlarmCenter.h"
#include "app/calendar/CalendarManager.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/dictation/DictationManager.h"

namespace murmelvane::app {

StatusItemLook statusItemLook(const StatusItemInputs& inputs, bool blinkOn) {
  StatusItemLook look;
  using Kind = DictationState::Kind;
  if (inputs.recordingState == RecordingState::recording) {
    look = StatusItemLook{"waveform.circle.fill", "Recording", StatusItemLook::Tint::none, std::nullopt, false};
  } else if (inputs.recordingState == RecordingState::paused) {
    look = StatusItemLook{"pause.circle", "Paused", StatusItemLook::Tint::none, std::nullopt, false};
  } else if (inputs.dictation == Kind::recording) {
    look = StatusItemLook{"mic.circle.fill", "Dictating", StatusItemLook::Tint::none, std::nullopt, false};
  } else if (inputs.dictation == Kind::loadingModel || inputs.dictation == Kind::transcribing ||
             inputs.dictation == Kind::pasting) {
    look = StatusItemLook{"text.cursor", "Dictation", StatusItemLook::Tint::none, std::nullopt, false};
  } else if (inputs.backgroundProcessingCount >= 1) {
    look = StatusItemLook{"arrow.trianglehead.2.clockwise", "Processing", StatusItemLook::Tint::none, std::nullopt, false};
  } else if (inputs.calendarProblem) {
    look = StatusItemLook{"calendar.badge.exclamationmark", "Calendar Error", StatusItemLook::Tint::none, std::nullopt, false};
  } else {
    look = StatusItemLook{"waveform", "Murmelvane", StatusItemLook::Tint::none, std::nullopt, false};
  }
  if (!inputs.alarmSeverity) return look;
  look.symbol = "exclamationmark.triangle.fill";
  look.description = "Recording problem";
  look.toolTip = "Recording problem: " + inputs.alarmTitle;
  look.blinks = inputs.unacknowledgedCriticalAlarm;
  const bool tinted = !look.blinks || blinkOn;
  if (tinted) {
    look.tint = *inputs.alarmSeverity == RecordingAlarmSeverity::critical ? StatusItemLook::Tint::red
                                                                          : StatusItemLook::Tint::orange;
  }
  return look;
}

StatusItemModel::StatusItemModel(Sources sources, QObject* parent) : QObject(parent), sources_(sources) {
  blinkTimer_.setInterval(blinkInterval);
  connect(&blinkTimer_, &QTimer::timeout, this, &StatusItemModel::tick);
  const auto later = [this] { QMetaObject::invokeMethod(this, &StatusItemModel::refresh, Qt::QueuedConnection); };
  connect(&sources_.coordinator->recording(), &RecordingControl::recordingStateChanged, this, later);
  connect(&sources_.coordinator->processing(), &ProcessingActivities::backgroundProcessingCountChanged, this, later);
  if (sources_.dictation) connect(sources_.dictation, &DictationManager::stateChanged, this, later);
  if (sources_.calendar) connect(sources_.calendar, &CalendarManager::meetingsChanged, this, later);
  if (sources_.alarmCenter) {
    // The alarm centre publishes on the main thread: its look follows at once.
    connect(sources_.alarmCenter, &RecordingAlarmCenter::primaryAlarmChanged, this, &StatusItemModel::refresh);
    connect(sources_.alarmCenter, &RecordingAlarmCenter::hasUnacknowledgedCriticalAlarmChanged, this,
            &StatusItemModel::refresh);
  }
  refresh();
}

StatusItemInputs StatusItemModel::gather() const {
  StatusItemInputs inputs;
  inputs.recordingState = sources_.coordinator->recording().recordingState();
  inputs.backgroundProcessingCount = sources_.coordinator->processing().backgroundProcessingCount();
  if (sources_.dictation) inputs.dictation = sources_.dictation->state().kind;
  if (sources_.calendar) inputs.calendarProblem = sources_.calendar->syncStatusMessage().has_value();
  if (sources_.alarmCenter) {
    if (const auto alarm = sources_.alarmCenter->primaryAlarm()) {
      inputs.alarmSeverity = alarm->severity;
      inputs.alarmTitle = std::string(recordingAlarmTitle(alarm->code));
    }
    inputs.unacknowledgedCriticalAlarm = sources_.alarmCenter->hasUnacknowledgedCriticalAlarm();
  }
  return inputs;
}

void StatusItemModel::tick() {
  blinkOn_ = !blinkOn_;
  refresh();
}

void StatusItemModel::refresh() {
  const StatusItemInputs inputs = gather();
  const bool blinks = inputs.alarmSeverity && inputs.unacknowledgedCriticalAlarm;
  if (!blinks) {
    blinkTimer_.stop();
    blinkOn_ = true;
  } else if (!blinkTimer_.isActive()) {
    blinkTimer_.start();
  }
  StatusItemLook look = statusItemLook(inputs, blinkOn_);
  if (look == look_) return;
  look_ = std::move(look);
  emit changed();
}

}  // namespace murmelvane::app
