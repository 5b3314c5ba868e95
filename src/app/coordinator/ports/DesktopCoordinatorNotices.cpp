// The coordinator's notices on the Linux desktop.
#include "app/coordinator/ports/DesktopCoordinatorNotices.h"

#include <cstdio>

#include "app/notifications/DesktopNotifier.h"
#include "platform/Log.h"

namespace murmelvane::app {

namespace {

// A refused or restricted microphone, as the start of a recording reports it.
class MicrophonePermissionError : public Error {
 public:
  enum Code { denied = 1, restricted = 2 };
  MicrophonePermissionError(Code code, std::string description)
      : Error(DesktopCoordinatorNotices::permissionsDomain, code, std::move(description)) {}
};

void printLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

CoordinatorNotices::Environment DesktopCoordinatorNotices::completed(
    CoordinatorNotices::Environment environment, DesktopNotifier* notifier) {
  if (!environment.deliverNotification && notifier) {
    environment.deliverNotification = [notifier](const std::string& title, const std::string& body) {
      notifier->post(DesktopNotifier::message(title, body));
    };
  }
  if (!environment.showAlert) {
    environment.showAlert = [](const std::string& title, const std::string& message,
                               std::vector<CoordinatorNotices::AlertButton>) {
      printLine("[Alert] " + title + ": " + platform::Log::redact(message));
    };
  }
  if (!environment.openSettings) {
    environment.openSettings = [](const std::string& tab) { printLine("[Settings] asked to open " + tab); };
  }
  if (!environment.copyToClipboard) {
    // The text may be an error report: it is not echoed.
    environment.copyToClipboard = [](const std::string&) {
      printLine("[Clipboard] no clipboard to copy to");
    };
  }
  return environment;
}

DesktopCoordinatorNotices::DesktopCoordinatorNotices(CoordinatorNotices::Environment environment,
                                                     DesktopNotifier* notifier)
    : notices_(completed(std::move(environment), notifier)) {}

void DesktopCoordinatorNotices::postUserNotification(const std::string& title, const std::string& body) {
  notices_.postUserNotification(title, body);
}

void DesktopCoordinatorNotices::presentErrorAlert(const std::string& title, const Error& error) {
  notices_.presentErrorAlert(title, error);
}

void DesktopCoordinatorNotices::appendErrorLog(const std::string& context, const Error& error) {
  notices_.appendErrorLog(context, error);
}

void DesktopCoordinatorNotices::showAlert(CoordinatorAlert alert) {
  std::vector<CoordinatorNotices::AlertButton> buttons;
  for (auto& [title, action] : alert.buttons) buttons.push_back({title, std::move(action)});
  notices_.showAlert(alert.title, alert.text, std::move(buttons));
}

void DesktopCoordinatorNotices::openSettings(const std::string& tab) {
  notices_.openSettings(tab);
}

void DesktopCoordinatorNotices::copyToClipboard(const std::string& text) {
  notices_.copyToClipboard(text);
}

void DesktopCoordinatorNotices::presentMicrophonePermissionError(bool restricted) {
  const MicrophonePermissionError error =
      restricted ? MicrophonePermissionError(MicrophonePermissionError::restricted, restrictedText)
                 : MicrophonePermissionError(MicrophonePermissionError::denied, deniedText);
  notices_.presentErrorAlert("Recording Start Failed", error);
}

}  // namespace murmelvane::app
