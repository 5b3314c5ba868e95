// label: integration
// shares: notification-service
// The coordinator's notices on the desktop: notifications through python-dbusmock's notification
// server on the test session bus, the refused microphone as an error alert with its log line, and
// the coordinator's alerts handed to the window that shows them, buttons in order.
#include "app/coordinator/ports/DesktopCoordinatorNotices.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/notifications/FreedesktopNotifier.h"
#include "app/support/DBusMock.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

class DesktopCoordinatorNoticesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureCoreApplication(); }
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(QDBusConnection::sessionBus().isConnected(), "the session bus");
  }
  CoordinatorNotices::Environment environment() {
    CoordinatorNotices::Environment environment;
    environment.preferences = &preferences_;
    environment.applicationSupport = home_.path() / "support";
    environment.clock = &clock_;
    return environment;
  }
  std::vector<std::string> logLines() const {
    std::ifstream in(home_.path() / "support" / "error.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::TemporaryHome home_;
  platform::Preferences preferences_{platform::Preferences::appDomain, home_.path() / "prefs"};
  platform::FakeClock clock_;
  testing::DBusMockServer server_{"notification_daemon", FreedesktopNotifier::serviceName};
};

TEST_F(DesktopCoordinatorNoticesTest, ARefusedMicrophoneIsNotifiedAlertedAndLogged) {
  ASSERT_TRUE(server_.start());
  FreedesktopNotifier desktop;
  std::vector<std::string> alerts;
  auto env = environment();
  env.showAlert = [&](const std::string& title, const std::string& message,
                      std::vector<CoordinatorNotices::AlertButton> buttons) {
    std::string line = title + " | " + message + " |";
    for (const auto& button : buttons) line += " [" + button.title + "]";
    alerts.push_back(line);
  };
  DesktopCoordinatorNotices notices(env, &desktop);
  notices.presentMicrophonePermissionError(true);
  notices.presentMicrophonePermissionError(false);
  desktop.waitForPendingCalls();

  const auto calls = server_.methodCalls(FreedesktopNotifier::objectPath, "Notify");
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].at(3).toString().toStdString(), "\u26a0\ufe0f Recording Start Failed");
  EXPECT_EQ(calls[0].at(4).toString().toStdString(), DesktopCoordinatorNotices::restrictedText);
  EXPECT_EQ(calls[1].at(4).toString().toStdString(), DesktopCoordinatorNotices::deniedText);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], std::string("\u26a0\ufe0f Recording Start Failed | ") +
                           DesktopCoordinatorNotices::restrictedText +
                           "\n\nClick 'Copy Error' to copy the full error details. | [Copy Error] [OK]");
  notices.notices().waitForPendingWrites();
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(
      lines[0].find("] Recording Start Failed: murmelvane.Permissions 2: Microphone access is restricted."),
      std::string::npos);
  EXPECT_NE(
      lines[1].find("] Recording Start Failed: murmelvane.Permissions 1: Microphone permission is denied."),
      std::string::npos);
}

TEST_F(DesktopCoordinatorNoticesTest, TheCoordinatorsAlertsReachTheirWindowWithTheirButtonsInOrder) {
  std::string shownTitle, shownMessage;
  std::vector<CoordinatorNotices::AlertButton> shown;
  std::vector<std::string> opened, copied;
  auto env = environment();
  env.showAlert = [&](const std::string& title, const std::string& message,
                      std::vector<CoordinatorNotices::AlertButton> buttons) {
    shownTitle = title;
    shownMessage = message;
    shown = std::move(buttons);
  };
  env.openSettings = [&](const std::string& tab) { opened.push_back(tab); };
  env.copyToClipboard = [&](const std::string& text) { copied.push_back(text); };
  DesktopCoordinatorNotices notices(env, nullptr);
  std::vector<std::string> pressed;
  CoordinatorAlert alert;
  alert.title = "Codex needs attention";
  alert.text = "The recording is running.";
  alert.buttons.emplace_back("Copy Repair Prompt", [&] { pressed.push_back("copy"); });
  alert.buttons.emplace_back("Keep Recording", [&] { pressed.push_back("keep"); });
  notices.showAlert(std::move(alert));
  EXPECT_EQ(shownTitle, "Codex needs attention");
  EXPECT_EQ(shownMessage, "The recording is running.");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Copy Repair Prompt");
  EXPECT_EQ(shown[1].title, "Keep Recording");
  shown[1].action();
  shown[0].action();
  EXPECT_EQ(pressed, (std::vector<std::string>{"keep", "copy"}));
  notices.openSettings("aiModel");
  notices.copyToClipboard("repair: log in");
  EXPECT_EQ(opened, std::vector<std::string>{"aiModel"});
  EXPECT_EQ(copied, std::vector<std::string>{"repair: log in"});
}

TEST_F(DesktopCoordinatorNoticesTest, WithoutItsWindowsAnAlertGoesToStandardErrorAndNothingFails) {
  ASSERT_FALSE(testing::sessionServiceRunning(FreedesktopNotifier::serviceName));
  FreedesktopNotifier desktop;
  DesktopCoordinatorNotices notices(environment(), &desktop);
  CoordinatorAlert alert;
  alert.title = "Whisper model required";
  alert.text = "Local Transcript needs a downloaded Whisper model.";
  alert.buttons.emplace_back("Cancel", [] {});
  ::testing::internal::CaptureStderr();
  notices.showAlert(std::move(alert));
  notices.openSettings("recording");
  notices.copyToClipboard("secret report");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      printed.find("[Alert] Whisper model required: Local Transcript needs a downloaded Whisper model."),
      std::string::npos);
  EXPECT_NE(printed.find("[Settings] asked to open recording"), std::string::npos);
  EXPECT_EQ(printed.find("secret report"), std::string::npos);  // a copied report is never echoed
  notices.postUserNotification("Recovering Recordings", "Queued 1 recent saved audio file(s) for recovery.");
  desktop.waitForPendingCalls();
}

}  // namespace
}  // namespace murmelvane::app
