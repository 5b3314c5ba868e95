// The Permissions page's rows, hints and actions.
#include "app/onboarding/PermissionsPageModel.h"

#include "app/state/UiContext.h"

namespace murmelvane::app {

namespace {

struct PermissionRowText {
  const char* key;
  const char* icon;
  const char* title;
  const char* description;
};

// Accessibility on Linux is the accessibility bus, which reading call windows needs; the global
// shortcuts need no permission here.
constexpr PermissionRowText permissionRowTexts[] = {
    {"accessibility", "accessibility", "Accessibility", "Call-window reading"},
    {"microphone", "mic.fill", "Microphone", "Record audio"},
    {"systemAudio", "speaker.wave.2.fill", "System Audio", "Capture meeting audio"},
    {"notifications", "bell.fill", "Notifications", "Completion alerts"},
};

}  // namespace

PermissionPill PermissionPill::of(PermissionStatus status) {
  switch (status) {
    case PermissionStatus::granted:
      return {"Granted", "granted"};
    case PermissionStatus::denied:
      return {"Denied", "problem"};
    case PermissionStatus::notDetermined:
      return {"Not Set", "attention"};
    case PermissionStatus::restricted:
      return {"Restricted", "problem"};
  }
  return {"Not Set", "attention"};
}

PermissionsPageModel::PermissionsPageModel(UiContext* context, QObject* parent)
    : PermissionsPageModel(*context->permissions(), parent) {}

PermissionsPageModel::PermissionsPageModel(PermissionsManager& permissions, QObject* parent)
    : QObject(parent), permissions_(permissions) {
  for (auto changed : {&PermissionsManager::accessibilityStatusChanged, &PermissionsManager::microphoneStatusChanged,
                       &PermissionsManager::systemAudioStatusChanged, &PermissionsManager::notificationStatusChanged})
    connect(&permissions_, changed, this, &PermissionsPageModel::publish);
  publish();
}

const char* PermissionsPageModel::actionLabel(const QString& row, PermissionStatus status) {
  if (row == "accessibility") return "Settings";
  if (row == "systemAudio") return status == PermissionStatus::restricted ? "Settings" : "Enable";
  return status == PermissionStatus::notDetermined ? "Enable" : "Settings";
}

void PermissionsPageModel::publish() {
  const PermissionStatus statuses[] = {permissions_.accessibility(), permissions_.microphone(),
                                       permissions_.systemAudio(), permissions_.notifications()};
  std::vector<KeyedListModel::Row> rows;
  for (std::size_t index = 0; index < std::size(permissionRowTexts); ++index) {
    const PermissionRowText& text = permissionRowTexts[index];
    const PermissionStatus status = statuses[index];
    const PermissionPill pill = PermissionPill::of(status);
    const QString key = QString::fromLatin1(text.key);
    rows.push_back({key,
                    {key, QString::fromLatin1(text.icon), QString::fromLatin1(text.title),
                     QString::fromLatin1(text.description), QString::fromLatin1(permissionStatusName(status)),
                     QString::fromLatin1(pill.label), QString::fromLatin1(pill.tone),
                     QString::fromLatin1(actionLabel(key, status)), status != PermissionStatus::granted}});
  }
  rows_.setRows(std::move(rows));
  emit statusesChanged();
}

void PermissionsPageModel::act(const QString& row) {
  if (row == "accessibility") {
    // The page never makes the request that would prompt: it only opens the settings.
    permissions_.openAccessibilitySettings();
  } else if (row == "microphone") {
    if (permissions_.microphone() == PermissionStatus::notDetermined) {
      permissions_.requestMicrophonePermission();
    } else {
      permissions_.openMicrophoneSettings();
    }
  } else if (row == "systemAudio") {
    const PermissionStatus status = permissions_.systemAudio();
    if (status == PermissionStatus::notDetermined || status == PermissionStatus::denied) {
      // Opens the sound settings itself when the answer is a refusal.
      permissions_.requestSystemAudioPermission();
    } else {
      permissions_.openScreenCaptureSettings();
    }
  } else if (row == "notifications") {
    if (permissions_.notifications() == PermissionStatus::notDetermined) {
      permissions_.requestNotificationPermission();
    } else {
      permissions_.openNotificationSettings();
    }
  }
}

}  // namespace murmelvane::app
