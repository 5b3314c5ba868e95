// The four things the application needs the desktop to allow, as Linux answers them: the
// microphone (the sound server answers and offers a microphone), the computer's audio (the default
// output has a monitor, and what the recorder learned when it last started it), accessibility (the
// accessibility bus is enabled: org.a11y.Status.IsEnabled) and notifications (a notification
// service is on the session bus). Nothing here can prompt the user: a request checks again, and
// "open settings" starts the desktop's settings on the matching panel, or explains where to look
// when there is none.
//
// Threading: a QObject of the main thread; every member is called there. The sound server is asked
// on a worker, the buses asynchronously; the answers are published on the main thread. Answers come
// back in the order they are found, not the order they were asked: only the answer to the latest
// question of each kind (or the recorder's finding, when it came later) is published.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/coordinator/ports/CoordinatorPorts.h"
#include "platform/Lifeline.h"
#include "platform/TaskScope.h"

namespace murmelvane::platform {
class CaptureBackend;
class Preferences;
}  // namespace murmelvane::platform

namespace murmelvane::app {

class PanelTimers;

enum class PermissionStatus { granted, denied, notDetermined, restricted };

// "granted", "denied", "notDetermined", "restricted": the names the views read.
const char* permissionStatusName(PermissionStatus status);

class PermissionsManager : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the engine's one instance, through UiContext")
  Q_PROPERTY(QString accessibilityStatus READ accessibilityStatusName NOTIFY accessibilityStatusChanged FINAL)
  Q_PROPERTY(QString microphoneStatus READ microphoneStatusName NOTIFY microphoneStatusChanged FINAL)
  Q_PROPERTY(QString notificationStatus READ notificationStatusName NOTIFY notificationStatusChanged FINAL)
  Q_PROPERTY(QString systemAudioStatus READ systemAudioStatusName NOTIFY systemAudioStatusChanged FINAL)

 public:
  static constexpr const char* legacyDeniedKey = "systemAudioPermissionDenied";
  static constexpr const char* legacyGrantedKey = "systemAudioPermissionGranted";
  static constexpr const char* soundPanel = "sound";
  static constexpr const char* accessibilityPanel = "universal-access";
  static constexpr const char* notificationsPanel = "notifications";
  // When an accessibility request checks again: the user may be switching it on meanwhile.
  static constexpr std::chrono::milliseconds accessibilityRechecks[] = {std::chrono::milliseconds(1000),
                                                                         std::chrono::milliseconds(3000),
                                                                         std::chrono::milliseconds(5000)};

  struct Environment {
    // Asked on a worker (each is a round trip to the sound server): the microphone's answer, and
    // whether the default output's monitor can be recorded.
    std::function<MicrophonePermissionPort::Status()> microphone;
    std::function<bool()> systemAudio;
    // Asked on the main thread; `answer` runs later on it: whether the accessibility bus is
    // enabled, and whether a notification service is on the bus.
    std::function<void(std::function<void(bool)> answer)> accessibility;
    std::function<void(std::function<void(bool)> answer)> notifications;
    // Starts the desktop's settings on a panel; false when they could not be started.
    std::function<bool(const std::string& panel)> openSettingsPanel;
    // The how-to shown when the settings could not be started.
    std::function<void(const std::string& title, const std::string& message)> showAlert;
    platform::Preferences* preferences = nullptr;  // the legacy keys are removed from it
    PanelTimers* timers = nullptr;                 // the application's when null
    // The scope the sound server's questions run in (required with either of them), whose owner
    // stops and joins them.
    platform::TaskScope tasks;
  };

  // The desktop's answers: the sound server of `backend`, the accessibility bus's status and the
  // notification service on `bus`, gnome-control-center for the settings.
  static Environment desktop(std::shared_ptr<platform::CaptureBackend> backend, QDBusConnection bus);
  // The bus readings on their own (tests give them a bus of their own).
  static std::function<void(std::function<void(bool)>)> busAccessibility(QDBusConnection bus);
  static std::function<void(std::function<void(bool)>)> busNotifications(QDBusConnection bus);
  // Starts gnome-control-center on the panel; false when it is not installed or did not start.
  static bool startControlCenter(const std::string& panel);
  // What the microphone's answer publishes.
  static PermissionStatus microphoneStatus(MicrophonePermissionPort::Status status);
  // The how-to of a panel, when its settings could not be opened.
  static std::string howTo(const std::string& panel);

  // Removes the legacy keys and checks everything (creation).
  explicit PermissionsManager(Environment environment, QObject* parent = nullptr);
  ~PermissionsManager() override;

  PermissionStatus accessibility() const { return accessibility_; }
  PermissionStatus microphone() const { return microphone_; }
  PermissionStatus notifications() const { return notifications_; }
  PermissionStatus systemAudio() const { return systemAudio_; }

  // The four checks; the answers arrive later.
  Q_INVOKABLE void refreshAll();
  Q_INVOKABLE void checkAccessibilityPermission();
  Q_INVOKABLE void checkMicrophonePermission();
  Q_INVOKABLE void checkNotificationPermission();
  Q_INVOKABLE void checkSystemAudioPermission();
  // Nobody can be asked on Linux: each request checks again. The accessibility request opens its
  // settings when not enabled and checks again after 1, 3 and 5 s; the system-audio request opens
  // the sound settings when refused.
  Q_INVOKABLE void requestAccessibilityPermission();
  Q_INVOKABLE void requestMicrophonePermission() { checkMicrophonePermission(); }
  Q_INVOKABLE void requestNotificationPermission() { checkNotificationPermission(); }
  Q_INVOKABLE void requestSystemAudioPermission();
  Q_INVOKABLE void openAccessibilitySettings() { openPanel(accessibilityPanel); }
  Q_INVOKABLE void openMicrophoneSettings() { openPanel(soundPanel); }
  Q_INVOKABLE void openScreenCaptureSettings() { openPanel(soundPanel); }
  Q_INVOKABLE void openNotificationSettings() { openPanel(notificationsPanel); }
  // The recorder's finding at a start of the computer's audio.
  void updateSystemAudioStatus(bool granted);

  QString accessibilityStatusName() const { return QString::fromLatin1(permissionStatusName(accessibility_)); }
  QString microphoneStatusName() const { return QString::fromLatin1(permissionStatusName(microphone_)); }
  QString notificationStatusName() const { return QString::fromLatin1(permissionStatusName(notifications_)); }
  QString systemAudioStatusName() const { return QString::fromLatin1(permissionStatusName(systemAudio_)); }

 signals:
  void accessibilityStatusChanged();
  void microphoneStatusChanged();
  void notificationStatusChanged();
  void systemAudioStatusChanged();

 private:
  void setAccessibility(PermissionStatus status);
  void setMicrophone(PermissionStatus status);
  void setNotifications(PermissionStatus status);
  void setSystemAudio(PermissionStatus status);
  void askSystemAudio(std::function<void(bool)> answer);
  void publishSystemAudio(bool granted);
  void removeLegacyKey(const char* key);
  void openPanel(const std::string& panel);

  // The questions of one kind asked so far: an answer carries the number of its question and counts
  // only while no later one was asked.
  struct Asked {
    std::uint64_t latest = 0;
    std::uint64_t next() { return ++latest; }
    bool isLatest(std::uint64_t question) const { return question == latest; }
  };

  Environment env_;
  PanelTimers& timers_;
  PermissionStatus accessibility_ = PermissionStatus::notDetermined;
  PermissionStatus microphone_ = PermissionStatus::notDetermined;
  PermissionStatus notifications_ = PermissionStatus::notDetermined;
  PermissionStatus systemAudio_ = PermissionStatus::notDetermined;
  Asked accessibilityAsked_;
  Asked microphoneAsked_;
  Asked notificationsAsked_;
  Asked systemAudioAsked_;  // the recorder's finding counts as the latest answer too
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
