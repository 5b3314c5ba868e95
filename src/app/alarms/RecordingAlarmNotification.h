// What one alarm notification says and how it is identified, and the interface through which the
// alarm engine posts and withdraws notifications (the desktop's notification service in the
// application, a recording stand-in in tests).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/alarms/RecordingAlarmBook.h"

namespace murmelvane::app {

struct RecordingAlarmNotification {
  static constexpr const char* categoryIdentifier = "RECORDING_ALARM";
  static constexpr const char* threadIdentifier = "recording-alarm";
  static constexpr const char* testIdentifier = "recording-alarm.test";

  std::string identifier;  // one per code, so a newer notification replaces the older one
  std::string title;
  std::string body;
  bool critical = false;  // with sound and the urgency that passes "do not disturb"

  // "recording-alarm." and the code's stored name.
  static std::string identifierFor(RecordingAlarmCode code);
  static RecordingAlarmNotification forAlarm(const ActiveRecordingAlarm& alarm);
  static RecordingAlarmNotification test();
  bool operator==(const RecordingAlarmNotification&) const = default;
};

class RecordingAlarmNotifications {
 public:
  // Whether the service took the notification, and why not.
  using Completion = std::function<void(bool delivered, const std::string& error)>;

  virtual ~RecordingAlarmNotifications() = default;
  // Returns at once; the completion runs on any thread once the service has answered.
  virtual void post(const RecordingAlarmNotification& notification, Completion completion) = 0;
  // Removes the delivered notification with this identifier, if any; returns at once.
  virtual void withdraw(const std::string& identifier) = 0;
  // Why notifications cannot carry alarms (nullopt when they can); the completion runs on any thread.
  virtual void checkSettings(std::function<void(std::optional<std::string>)> completion) = 0;
};

}  // namespace murmelvane::app
