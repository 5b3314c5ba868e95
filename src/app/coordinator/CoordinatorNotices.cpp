// The coordinator's preference reads, notifications and error presentation.
#include "app/coordinator/CoordinatorNotices.h"

#include "app/pipeline/CoordinatorLog.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

CoordinatorNotices::CoordinatorNotices(Environment environment)
    : env_(std::move(environment)), writes_(std::make_unique<platform::SerialQueue>("error-log")) {}

AIProvider CoordinatorNotices::selectedAIProvider() const {
  std::optional<std::string> stored;
  try {
    stored = env_.preferences->stringValue(AIProviders::preferenceKey);
  } catch (const std::exception&) {
  }
  return AIProviders::fromRawValue(stored.value_or("")).value_or(AIProvider::gemini);
}

ProcessingMode CoordinatorNotices::selectedProcessingMode() const {
  std::optional<std::string> stored;
  try {
    stored = env_.preferences->stringValue(ProcessingModeResolution::preferenceKey);
  } catch (const std::exception&) {
  }
  return ProcessingModeResolution::resolve(stored, selectedAIProvider() == AIProvider::gemini);
}

bool CoordinatorNotices::isLiveTranscriptAutoStartEnabled() const {
  try {
    return env_.preferences->boolValue(liveTranscriptAutoStartKey).value_or(false);
  } catch (const std::exception&) {
    return false;  // a value of another type
  }
}

void CoordinatorNotices::postUserNotification(const std::string& title, const std::string& body) const {
  if (env_.deliverNotification) env_.deliverNotification(title, body);
}

void CoordinatorNotices::showAlert(const std::string& title, const std::string& message,
                                   std::vector<AlertButton> buttons) const {
  if (env_.showAlert) env_.showAlert(title, message, std::move(buttons));
}

void CoordinatorNotices::openSettings(const std::string& tab) const {
  if (env_.openSettings) env_.openSettings(tab);
}

void CoordinatorNotices::copyToClipboard(const std::string& text) const {
  if (env_.copyToClipboard) env_.copyToClipboard(text);
}

std::string CoordinatorNotices::fullDescription(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->debugDescription();
  return error.what();
}

fs::path CoordinatorNotices::errorLogPath() const {
  const fs::path folder =
      env_.applicationSupport.empty() ? platform::Paths::applicationSupport() : env_.applicationSupport;
  return folder / errorLogFileName;
}

std::pair<std::string, std::string> CoordinatorNotices::appendErrorLog(const std::string& context,
                                                                       const std::exception& error) const {
  const std::string stamp = platform::Dates::iso8601(env_.clock->now());
  // The full description may carry a request URL or a child's output: known secrets never reach
  // the file, the log or the clipboard.
  const std::string errorText = platform::Log::redact(fullDescription(error));
  coordinatorLog().error(context + ": " + errorText);
  // The file is written on a queue of its own, in the order the errors came: the caller (the main
  // thread, for an alert) never waits on the disk.
  writes_->async([path = errorLogPath(), line = "[" + stamp + "] " + context + ": " + errorText + "\n"] {
    appendErrorLine(path, line);
  });
  return {stamp, errorText};
}

void CoordinatorNotices::waitForPendingWrites() const {
  writes_->sync([] {});
}

void CoordinatorNotices::appendErrorLine(const fs::path& path, const std::string& line) {
  platform::PrivateFiles::createDirectories(path.parent_path());
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(path, ignored))) {
    // Only the regular file itself is appended to: a link or a FIFO in its place is refused (and
    // logged), and this line is lost.
    platform::RegularFile::append(path, line, false);
    return;
  }
  try {
    platform::AtomicFile::write(path, line, 0600);
  } catch (const std::exception&) {
  }
}

std::optional<ErrorRecoveryAction> CoordinatorNotices::errorRecoveryAction(std::string_view text) {
  const std::string lowered = platform::Text::lowercased(text);
  auto has = [&lowered](std::string_view part) {
    return platform::Text::contains(lowered, platform::Text::lowercased(part));
  };
  if (has("Settings > AI") || has("Gemini API key") || has("OpenAI API key"))
    return ErrorRecoveryAction{"Open AI Settings", ErrorRecoveryAction::aiModelTab};
  if (has("Settings > Recording") || has("Whisper model"))
    return ErrorRecoveryAction{"Open Recording Settings", ErrorRecoveryAction::recordingTab};
  return std::nullopt;
}

void CoordinatorNotices::presentErrorAlert(const std::string& title, const std::exception& error) const {
  const auto [stamp, errorText] = appendErrorLog(title, error);
  const std::string description = platform::Log::redact(error.what());
  postUserNotification("\u26a0\ufe0f " + title, description);
  const std::string report =
      title + "\n\n" + description + "\n\nTechnical detail:\n" + errorText + "\n\nTime: " + stamp;
  std::vector<AlertButton> buttons;
  if (auto action = errorRecoveryAction(description)) {
    auto open = env_.openSettings;
    buttons.push_back({action->title, [open, tab = action->tab] {
                         if (open) open(tab);
                       }});
  }
  auto copy = env_.copyToClipboard;
  buttons.push_back({"Copy Error", [copy, report] {
                       if (copy) copy(report);
                     }});
  buttons.push_back({"OK", [] {}});
  showAlert("\u26a0\ufe0f " + title, description + "\n\nClick 'Copy Error' to copy the full error details.",
            std::move(buttons));
}

}  // namespace murmelvane::app
