// The permissions as the Linux desktop answers them.
#include "app/permissions/PermissionsManager.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <exception>
#include <stdexcept>

#include "app/audio/SystemAudioCapture.h"
#include "app/coordinator/ports/PulseMicrophonePermission.h"
#include "app/kit/DesktopLaunch.h"
#include "app/kit/PanelTimers.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::app {

namespace {

const platform::Log& permissionsLog() {
  static const platform::Log log("permissions", "Permissions");
  return log;
}

// One asynchronous call whose reply (or failure) is handed to `answer` on the main thread.
void callAsync(QDBusConnection bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> answer) {
  if (!bus.isConnected()) {
    answer(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                     QStringLiteral("no session bus")));
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     answer(finished->reply());
                   });
}

}  // namespace

const char* permissionStatusName(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::granted:
      return "granted";
    case PermissionStatus::denied:
      return "denied";
    case PermissionStatus::restricted:
      return "restricted";
    case PermissionStatus::notDetermined:
      break;
  }
  return "notDetermined";
}

// --- the desktop's answers -----------------------------------------------------------------------

PermissionsManager::Environment PermissionsManager::desktop(std::shared_ptr<platform::CaptureBackend> backend,
                                                            QDBusConnection bus) {
  Environment environment;
  environment.microphone = [backend] { return PulseMicrophonePermission::statusOf(backend.get()); };
  environment.systemAudio = [backend] { return backend && SystemAudioCapture::requestPermission(*backend); };
  environment.accessibility = busAccessibility(bus);
  environment.notifications = busNotifications(bus);
  environment.openSettingsPanel = &PermissionsManager::startControlCenter;
  return environment;
}

std::function<void(std::function<void(bool)>)> PermissionsManager::busAccessibility(QDBusConnection bus) {
  return [bus](std::function<void(bool)> answer) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    // Asking must not start the accessibility bus: one that is not running is not enabled.
    call.setAutoStartService(false);
    callAsync(bus, call, [answer = std::move(answer)](const QDBusMessage& reply) {
      // No accessibility bus, or one that does not say, is not enabled.
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        answer(false);
        return;
      }
      answer(reply.arguments().at(0).value<QDBusVariant>().variant().toBool());
    });
  };
}

std::function<void(std::function<void(bool)>)> PermissionsManager::busNotifications(QDBusConnection bus) {
  return [bus](std::function<void(bool)> answer) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QStringLiteral("org.freedesktop.Notifications");
    callAsync(bus, call, [answer = std::move(answer)](const QDBusMessage& reply) {
      answer(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
             reply.arguments().at(0).toBool());
    });
  };
}

bool PermissionsManager::startControlCenter(const std::string& panel) {
  // The panel is one of our constants and one argument; nothing from outside reaches the command.
  return DesktopLaunch::start(QStringLiteral("gnome-control-center"), {QString::fromStdString(panel)});
}

PermissionStatus PermissionsManager::microphoneStatus(MicrophonePermissionPort::Status status) {
  switch (status) {
    case MicrophonePermissionPort::Status::authorized:
      return PermissionStatus::granted;
    case MicrophonePermissionPort::Status::denied:
      return PermissionStatus::denied;
    case MicrophonePermissionPort::Status::restricted:
      return PermissionStatus::restricted;
    case MicrophonePermissionPort::Status::notDetermined:
      break;
  }
  return PermissionStatus::notDetermined;
}

std::string PermissionsManager::howTo(const std::string& panel) {
  if (panel == accessibilityPanel)
    return "Open your desktop's settings, go to Accessibility, and turn on an assistive technology such as the "
           "screen reader, or enable the accessibility bus for your session.";
  if (panel == notificationsPanel)
    return "Open your desktop's settings, go to Notifications, and allow notifications for Murmelvane. "
           "Murmelvane shows notifications only when a notification service is running in your session.";
  return "Open your desktop's sound settings (or pavucontrol) and check that an input device is connected and "
         "that Murmelvane may record from it and from the output's monitor.";
}

// --- the manager ---------------------------------------------------------------------------------

PermissionsManager::PermissionsManager(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), timers_(env_.timers ? *env_.timers : PanelTimers::system()) {
  if ((env_.microphone || env_.systemAudio) && !env_.tasks)
    throw std::invalid_argument("PermissionsManager needs a task scope for the sound server's questions");
  removeLegacyKey(legacyDeniedKey);
  removeLegacyKey(legacyGrantedKey);
  refreshAll();
}

PermissionsManager::~PermissionsManager() { lifeline_.end(); }

void PermissionsManager::refreshAll() {
  checkAccessibilityPermission();
  checkMicrophonePermission();
  checkNotificationPermission();
  checkSystemAudioPermission();
}

void PermissionsManager::checkAccessibilityPermission() {
  platform::ThreadChecks::assertMainThread("PermissionsManager::checkAccessibilityPermission");
  const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  permissionsLog().info("\U0001F4CD App path: " + path.toStdString());
  if (!env_.accessibility) {
    setAccessibility(PermissionStatus::denied);
    return;
  }
  env_.accessibility([this, ref = lifeline_.ref(), question = accessibilityAsked_.next()](bool enabled) {
    if (!ref.isAlive() || !accessibilityAsked_.isLatest(question)) return;
    setAccessibility(enabled ? PermissionStatus::granted : PermissionStatus::denied);
    permissionsLog().info(std::string("\u2139\uFE0F Accessibility: IsEnabled=") + (enabled ? "1" : "0"));
  });
}

void PermissionsManager::checkMicrophonePermission() {
  if (!env_.microphone) return;
  // A round trip to the sound server: never on the main thread.
  env_.tasks.run<MicrophonePermissionPort::Status>(
      lifeline_.ref(), [ask = env_.microphone](std::stop_token) { return ask(); },
      [this, question = microphoneAsked_.next()](MicrophonePermissionPort::Status status) {
        if (microphoneAsked_.isLatest(question)) setMicrophone(microphoneStatus(status));
      });
}

void PermissionsManager::checkNotificationPermission() {
  if (!env_.notifications) {
    setNotifications(PermissionStatus::denied);
    return;
  }
  env_.notifications([this, ref = lifeline_.ref(), question = notificationsAsked_.next()](bool available) {
    if (!ref.isAlive() || !notificationsAsked_.isLatest(question)) return;
    setNotifications(available ? PermissionStatus::granted : PermissionStatus::denied);
  });
}

void PermissionsManager::askSystemAudio(std::function<void(bool)> answer) {
  if (!env_.systemAudio) {
    answer(false);
    return;
  }
  env_.tasks.run<bool>([ask = env_.systemAudio](std::stop_token) { return ask(); },
                       [answer = std::move(answer)](bool allowed) { answer(allowed); });
}

void PermissionsManager::checkSystemAudioPermission() {
  // A check never says "denied": only the recorder's finding or a request does.
  askSystemAudio([this, ref = lifeline_.ref(), question = systemAudioAsked_.next()](bool allowed) {
    if (!ref.isAlive() || !systemAudioAsked_.isLatest(question)) return;
    setSystemAudio(allowed ? PermissionStatus::granted : PermissionStatus::notDetermined);
  });
}

void PermissionsManager::requestAccessibilityPermission() {
  if (!env_.accessibility) return;
  env_.accessibility([this, ref = lifeline_.ref(), question = accessibilityAsked_.next()](bool enabled) {
    if (!ref.isAlive()) return;
    // An answer overtaken by a later one publishes nothing, but the request is still answered.
    if (enabled) {
      if (accessibilityAsked_.isLatest(question)) setAccessibility(PermissionStatus::granted);
    } else {
      openAccessibilitySettings();
    }
    for (const auto delay : accessibilityRechecks) {
      timers_.after(delay, [this, ref] {
        if (ref.isAlive()) checkAccessibilityPermission();
      });
    }
  });
}

void PermissionsManager::requestSystemAudioPermission() {
  askSystemAudio([this, ref = lifeline_.ref(), question = systemAudioAsked_.next()](bool allowed) {
    if (!ref.isAlive()) return;
    // An answer overtaken by a later one (or by the recorder's finding) publishes nothing, but the
    // request is still answered.
    if (systemAudioAsked_.isLatest(question)) publishSystemAudio(allowed);
    if (!allowed) openScreenCaptureSettings();
  });
}

void PermissionsManager::removeLegacyKey(const char* key) {
  if (!env_.preferences) return;
  // Only a key that is there is removed: a preferences file that cannot be read is left alone
  // (the store refuses to write over it), and the application goes on without the cleanup.
  try {
    if (env_.preferences->contains(key)) env_.preferences->remove(key);
  } catch (const std::exception& error) {
    permissionsLog().warning(std::string("Could not remove the old preference ") + key + ": " + error.what());
  }
}

void PermissionsManager::updateSystemAudioStatus(bool granted) {
  // What the recorder found is newer than any answer still on its way.
  systemAudioAsked_.next();
  publishSystemAudio(granted);
}

void PermissionsManager::publishSystemAudio(bool granted) {
  removeLegacyKey(granted ? legacyDeniedKey : legacyGrantedKey);
  setSystemAudio(granted ? PermissionStatus::granted : PermissionStatus::denied);
}

void PermissionsManager::openPanel(const std::string& panel) {
  if (env_.openSettingsPanel && env_.openSettingsPanel(panel)) return;
  permissionsLog().warning("Could not open the desktop's settings on the panel " + panel);
  if (env_.showAlert) env_.showAlert("Open Settings", howTo(panel));
}

// Every write publishes, as every write of the published state does.
void PermissionsManager::setAccessibility(PermissionStatus status) {
  accessibility_ = status;
  emit accessibilityStatusChanged();
}

void PermissionsManager::setMicrophone(PermissionStatus status) {
  microphone_ = status;
  emit microphoneStatusChanged();
}

void PermissionsManager::setNotifications(PermissionStatus status) {
  notifications_ = status;
  emit notificationStatusChanged();
}

void PermissionsManager::setSystemAudio(PermissionStatus status) {
  systemAudio_ = status;
  emit systemAudioStatusChanged();
}

}  // namespace murmelvane::app
