// What a recapped session goes through once its final metadata is saved: the folder's after-recap
// automation, the Google Drive upload of its recording folder's route, and the storage policy.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/RecapAndDeliveryCollaborators.h"

namespace murmelvane::app {

// Threading: the pipeline's worker; blocks on the script, the upload and the disk.
class DeliveryStages {
 public:
  static constexpr std::size_t historyEntries = 20;
  static constexpr std::size_t sessionEntries = 10;
  static constexpr const char* driveFailedCleanupWarning =
      "Storage cleanup skipped because the Google Drive upload failed; nothing was moved to Trash.";

  // `collaborators` must be completed and outlive the stages.
  explicit DeliveryStages(const RecapAndDeliveryCollaborators& collaborators) : with_(collaborators) {}

  // Automation, upload and storage policy, a discard check after each; warnings go to the run.
  void deliver(const RecapAndDelivery::Delivery& delivery, std::stop_token stop);
  // "Automation failed: …", or none when no script applies to the session's folder of
  // `dataDirectory`, it succeeded, or the session was discarded while it ran.
  std::optional<std::string> runAutomation(const std::filesystem::path& sessionFolder,
                                           const std::filesystem::path& dataDirectory, const RunHooks& hooks,
                                           std::stop_token stop);
  // "Google Drive upload to <destination> failed: …", or none when the folder has no destination
  // or the upload succeeded or skipped.
  std::optional<std::string> uploadToGoogleDrive(const std::filesystem::path& sessionFolder,
                                                 const std::filesystem::path& dataDirectory, const RunHooks& hooks,
                                                 std::stop_token stop);

 private:
  const RecapAndDeliveryCollaborators& with_;
};

}  // namespace murmelvane::app
