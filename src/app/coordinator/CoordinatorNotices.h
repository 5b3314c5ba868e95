// The coordinator's small shared services: the three preference reads that decide how a recording
// is handled, user notifications, and errors presented so that the user can understand, act on and
// report them (a non-modal alert with Copy Error, a notification, and a line in error.log).
//
// Threading: main thread. Nothing here throws; the error log is written on a queue of the object's
// own, so no caller waits on the disk.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/transcription/ProcessingMode.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/recap/AIProvider.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"

namespace murmelvane::app {

// The extra button of an error alert: its text and the settings page it opens.
struct ErrorRecoveryAction {
  static constexpr const char* aiModelTab = "aiModel";
  static constexpr const char* recordingTab = "recording";
  std::string title;
  std::string tab;
  bool operator==(const ErrorRecoveryAction&) const = default;
};

class CoordinatorNotices {
 public:
  static constexpr const char* liveTranscriptAutoStartKey = PreferenceKeys::liveTranscriptAutoStart;
  static constexpr const char* errorLogFileName = "error.log";

  struct AlertButton {
    std::string title;
    std::function<void()> action;  // the alert closes itself after any button
  };

  struct Environment {
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    // Shows a notification at once (the desktop's notification service); may be empty.
    std::function<void(const std::string& title, const std::string& body)> deliverNotification;
    // The non-modal warning alert (title, message, buttons in order); returns at once; may be empty.
    std::function<void(const std::string& title, const std::string& message,
                       std::vector<AlertButton> buttons)>
        showAlert;
    std::function<void(const std::string& tab)> openSettings;      // the settings window on a page
    std::function<void(const std::string& text)> copyToClipboard;  // replaces the clipboard's text
    std::filesystem::path applicationSupport;                      // Paths::applicationSupport() when empty
    const platform::Clock* clock = &platform::Clock::system();
  };

  explicit CoordinatorNotices(Environment environment);

  // "ai_provider" as a provider; Gemini when missing or unknown.
  AIProvider selectedAIProvider() const;
  // "processing_mode" by the shared rule: Audio Recap only with Gemini as the provider.
  ProcessingMode selectedProcessingMode() const;
  // "live_transcript_auto_start" when it is a boolean; false otherwise.
  bool isLiveTranscriptAutoStartEnabled() const;

  void postUserNotification(const std::string& title, const std::string& body) const;
  // The environment's alert, settings window and clipboard; nothing when it has none.
  void showAlert(const std::string& title, const std::string& message,
                 std::vector<AlertButton> buttons) const;
  void openSettings(const std::string& tab) const;
  void copyToClipboard(const std::string& text) const;
  // Logs the error, notifies, and shows the alert with the recovery button its text calls for.
  void presentErrorAlert(const std::string& title, const std::exception& error) const;
  // Appends "[stamp] context: error text" to error.log (secrets redacted) on the object's queue;
  // returns the stamp and the error text it writes. Failures are ignored; a link or anything but a
  // regular file in the log's place is never written through (the refusal is logged).
  std::pair<std::string, std::string> appendErrorLog(const std::string& context,
                                                     const std::exception& error) const;
  // Waits until every error.log line asked for so far is written (for tests).
  void waitForPendingWrites() const;
  // The first rule that matches the text, without regard to case.
  static std::optional<ErrorRecoveryAction> errorRecoveryAction(std::string_view text);
  // The error's full description: domain, code, text and underlying errors for our own errors.
  static std::string fullDescription(const std::exception& error);

  std::filesystem::path errorLogPath() const;

 private:
  static void appendErrorLine(const std::filesystem::path& path, const std::string& line);

  Environment env_;
  std::unique_ptr<platform::SerialQueue> writes_;
};

}  // namespace murmelvane::app
