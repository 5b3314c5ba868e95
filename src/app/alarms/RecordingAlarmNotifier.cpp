// Recording alarms as desktop notifications.
#include "app/alarms/RecordingAlarmNotifier.h"

#include <QPointer>

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& alarmNotifierLog() {
  static const platform::Log instance("RecordingAlarm", "RecordingAlarm");
  return instance;
}

}  // namespace

RecordingAlarmNotifier::RecordingAlarmNotifier(DesktopNotifier& notifier, QObject* parent)
    : QObject(parent), notifier_(notifier) {}

void RecordingAlarmNotifier::post(const RecordingAlarmNotification& notification, Completion completion) {
  DesktopNotifier::Notification shown;
  shown.tag = notification.identifier;
  shown.title = notification.title;
  shown.body = notification.body;
  // Critical urgency is what passes the desktop's "do not disturb"; a warning stays silent.
  shown.urgency = notification.critical ? DesktopNotifier::Urgency::critical : DesktopNotifier::Urgency::normal;
  if (notification.critical) {
    shown.soundName = "dialog-warning";
  } else {
    shown.silent = true;
  }
  shown.category = "device.error";
  shown.actionLabel = "Show details";
  shown.onActivated = [self = QPointer<RecordingAlarmNotifier>(this)] {
    if (self && self->onOpenAlarm) self->onOpenAlarm();
  };
  notifier_.post(std::move(shown), [completion = std::move(completion)](bool delivered, const std::string& error) {
    if (!delivered) alarmNotifierLog().error("Alarm notification failed: " + error);
    if (completion) completion(delivered, delivered ? std::string() : error);
  });
}

void RecordingAlarmNotifier::withdraw(const std::string& identifier) {
  notifier_.withdraw(identifier);
}

void RecordingAlarmNotifier::checkNotificationSettings(
    std::function<void(std::optional<std::string>)> completion) {
  notifier_.checkAvailable([completion = std::move(completion)](bool available) {
    Settings settings;
    settings.serviceRunning = available;
    if (completion) completion(problemText(settings));
  });
}

std::optional<std::string> RecordingAlarmNotifier::problemText(const Settings& settings) {
  // Nothing to do with a permission of ours: the session runs no notification service at all.
  if (!settings.serviceRunning)
    return "No notification service is running in this desktop session, so Murmelvane cannot show "
           "notifications.";
  switch (settings.authorization) {
    case Settings::Authorization::notDetermined:
      return "Murmelvane has not been allowed to send notifications.";
    case Settings::Authorization::denied:
      return "Notifications are turned off for Murmelvane in the system settings.";
    case Settings::Authorization::authorized:
      break;
  }
  if (settings.alertsDisabled) return "Murmelvane's notifications are set not to show alerts.";
  if (settings.timeSensitiveDisabled)
    return "Time Sensitive notifications are off for Murmelvane, so a Focus mode can hide alarms.";
  return std::nullopt;
}

void RecordingAlarmNotifier::waitForPendingCalls() {
  notifier_.waitForPendingCalls();
}

}  // namespace murmelvane::app
