// The coordinator's alerts, notifications, error log, settings window and clipboard on the Linux
// desktop: notifications go to the desktop's notification service, errors are presented and logged
// by CoordinatorNotices, and the windows that show alerts and settings (built later) plug in as
// functions. Until they do, an alert or a request for the settings or the clipboard is written to
// standard error, so that nothing the user should have seen disappears without a trace.
//
// Threading: main thread.
#pragma once

#include <functional>
#include <string>

#include "app/coordinator/CoordinatorNotices.h"
#include "app/coordinator/ports/CoordinatorPorts.h"

namespace murmelvane::app {

class DesktopNotifier;

class DesktopCoordinatorNotices : public CoordinatorNoticesPort {
 public:
  static constexpr const char* permissionsDomain = "murmelvane.Permissions";
  static constexpr const char* restrictedText =
      "Microphone access is restricted. Murmelvane cannot start recording.";
  static constexpr const char* deniedText =
      "Microphone permission is denied. The sound server (PulseAudio or PipeWire) refused to let Murmelvane "
      "record.";

  // `environment.deliverNotification`, when empty, posts through `notifier` (which must then outlive
  // this object); the other empty functions write to standard error.
  DesktopCoordinatorNotices(CoordinatorNotices::Environment environment, DesktopNotifier* notifier);

  void postUserNotification(const std::string& title, const std::string& body) override;
  void presentErrorAlert(const std::string& title, const Error& error) override;
  void appendErrorLog(const std::string& context, const Error& error) override;
  // The alert through the environment (the log line until the alert window exists).
  void showAlert(CoordinatorAlert alert);
  void openSettings(const std::string& tab) override;
  void copyToClipboard(const std::string& text) override;
  // "Recording Start Failed" with the permission's own text, presented like any other error.
  void presentMicrophonePermissionError(bool restricted) override;

  const CoordinatorNotices& notices() const { return notices_; }

 private:
  static CoordinatorNotices::Environment completed(CoordinatorNotices::Environment environment,
                                                   DesktopNotifier* notifier);
  CoordinatorNotices notices_;
};

}  // namespace murmelvane::app
