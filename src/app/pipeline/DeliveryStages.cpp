// The after-recap automation, the Drive upload and the storage policy of a session.
#include "app/pipeline/DeliveryStages.h"

#include <cstdio>

#include "app/automations/LocalAutomationHistoryStore.h"
#include "app/automations/LocalAutomationRunError.h"
#include "app/categories/CategoryManager.h"
#include "app/pipeline/SessionCaptureIntegrity.h"
#include "app/pipeline/StorageCleanup.h"
#include "platform/TempDir.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

void DeliveryStages::deliver(const RecapAndDelivery::Delivery& delivery, std::stop_token stop) {
  const auto& hooks = delivery.hooks;
  const fs::path& folder = delivery.sessionFolder;
  // One reading for the whole delivery: the session's recording folder is the same for each step.
  const fs::path dataDirectory = with_.dataDirectory();
  if (const auto warning = runAutomation(folder, dataDirectory, hooks, stop)) hooks.appendWarning(*warning);
  hooks.checkDiscard();
  const auto driveFailure = uploadToGoogleDrive(folder, dataDirectory, hooks, stop);
  if (driveFailure) hooks.appendWarning(*driveFailure);
  hooks.checkDiscard();

  hooks.showStage("Applying storage policy", std::nullopt);
  const StorageRetentionPolicy policy = CategoryManager::retentionPolicy(folder, dataDirectory);
  if (driveFailure) {
    // The only copy elsewhere failed: nothing goes to the Trash.
    if (policy.moveAudioToTrashAfterRecap || policy.moveTranscriptToTrashAfterRecap)
      hooks.appendWarning(driveFailedCleanupWarning);
    return;
  }
  const bool complete = SessionCaptureIntegrity::read(folder, delivery.captureNotice).isComplete();
  if (const auto note =
          StorageCleanup::applyStoragePolicy(folder, delivery.recapFile, policy, complete, with_.trash)) {
    hooks.appendWarning(*note);
  }
}

std::optional<std::string> DeliveryStages::runAutomation(const fs::path& sessionFolder, const fs::path& dataDirectory,
                                                         const RunHooks& hooks, std::stop_token stop) {
  const LocalAutomationSettings settings = with_.automationSettings();
  const auto category = CategoryManager::category(sessionFolder, dataDirectory);
  const std::string slug = category ? category->slug : std::string();
  const std::string name = category ? category->name : std::string(RecordingCategory::mainFolderName);
  const auto scriptPath = settings.scriptPath(slug);
  if (!scriptPath) return std::nullopt;

  hooks.showStage("Running automation", std::nullopt);
  const auto started = with_.clock->now();
  LocalAutomationRunRecord record;
  record.id = platform::TempDir::uuid();
  record.trigger = "after_recap";
  record.sessionFolderPath = sessionFolder.string();
  record.folderSlug = slug;
  record.folderName = name;
  const auto store = [&] {
    record.scriptName = fs::path(record.scriptPath).filename().string();
    record.scriptPathHash = LocalAutomationHistoryStore::scriptPathHash(record.scriptPath);
    record.durationSeconds = std::chrono::duration<double>(record.finishedAt - record.startedAt).count();
    LocalAutomationHistoryStore::append(record, historyEntries);
    LocalAutomationHistoryStore::appendToSessionMetadata(record, sessionFolder, sessionEntries);
  };

  std::optional<LocalAutomationRunResult> result;
  try {
    result = with_.runAutomation(settings, sessionFolder, dataDirectory, stop);
  } catch (const std::exception& failure) {
    // A session discarded while its script ran keeps no trace of the failure.
    if (hooks.isDiscarded && hooks.isDiscarded()) return std::nullopt;
    record.status = LocalAutomationRunStatus::failed;
    record.scriptPath = *scriptPath;
    record.startedAt = started;
    record.finishedAt = with_.clock->now();
    const std::string description = failure.what();
    if (const auto* runError = dynamic_cast<const LocalAutomationRunError*>(&failure)) {
      if (runError->which() == LocalAutomationRunError::Case::timedOut)
        record.status = LocalAutomationRunStatus::timedOut;
      record.exitCode = runError->exitCode();
      record.error = LocalAutomationHistoryStore::tail(runError->historyMessage(), 1000);
      record.stdoutTail = LocalAutomationHistoryStore::tail(runError->capturedStdout(), 4096);
      record.stderrTail = LocalAutomationHistoryStore::tail(runError->capturedStderr(), 4096);
    } else {
      record.error = LocalAutomationHistoryStore::tail("Script failed: " + description, 1000);
    }
    store();
    return "Automation failed: " + description;
  }
  if (!result) return std::nullopt;
  record.status = LocalAutomationRunStatus::success;
  record.scriptPath = result->scriptPath;
  record.startedAt = result->startedAt;
  record.finishedAt = result->finishedAt;
  record.exitCode = result->exitCode;
  record.stdoutTail = LocalAutomationHistoryStore::tail(result->standardOutput, 4096);
  record.stderrTail = LocalAutomationHistoryStore::tail(result->standardError, 4096);
  store();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result->durationSeconds);
  hooks.showStage(std::string("Automation complete (") + seconds + "s)", std::nullopt);
  return std::nullopt;
}

std::optional<std::string> DeliveryStages::uploadToGoogleDrive(const fs::path& sessionFolder,
                                                               const fs::path& dataDirectory, const RunHooks& hooks,
                                                               std::stop_token stop) {
  const auto destination = with_.driveDestination(sessionFolder, dataDirectory);
  if (!destination) return std::nullopt;
  hooks.showStage("Uploading to Google Drive", std::nullopt);
  try {
    const auto summary = with_.uploadSession(sessionFolder, stop);
    hooks.showStage(
        summary ? "Uploaded to " + summary->destinationName : std::string("Google Drive sync skipped"),
        std::nullopt);
    return std::nullopt;
  } catch (const std::exception& failure) {
    return "Google Drive upload to " + destination->name + " failed: " + failure.what();
  }
}

}  // namespace murmelvane::app
