// The checks that warn while a recording runs that its recap or upload will fail, over the real AI
// service (the Codex agent's readiness) and the Drive sync (the active folder's route and preflight).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/AISummaryService.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/drive/CloudSyncModel.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

// Threading: main thread; the checks, and the read of the active folder, run on workers and answer
// on the main thread while the object lives.
class RecordingPrerequisiteChecks : public RecordingPrerequisitesPort {
 public:
  struct Dependencies {
    std::shared_ptr<const AISummaryService> ai;    // required
    CloudSyncModel* drive = nullptr;               // required; outlives this object
    platform::Preferences* preferences = nullptr;  // the application's domain; required
    // The scope the checks run in (required): this object stops and joins its own as it goes, and
    // the scope's owner all of them.
    platform::TaskScope tasks;
  };

  explicit RecordingPrerequisiteChecks(Dependencies dependencies);
  // Stops the running checks and waits for them, so none outlives the services it uses.
  ~RecordingPrerequisiteChecks() override;
  RecordingPrerequisiteChecks(const RecordingPrerequisiteChecks&) = delete;
  RecordingPrerequisiteChecks& operator=(const RecordingPrerequisiteChecks&) = delete;

  std::string codexReadinessSignature() const override;
  void verifyCodex(std::function<void(CodexVerificationResult)> done) override;
  void routedActiveFolderSlug(std::function<void(std::optional<std::string>)> done) override;
  void preflightDrive(const std::string& folderSlug, std::function<void(DrivePreflightResult)> done) override;
  std::string codexRepairPrompt(const CodexVerificationResult& result) const override;
  void chooseDriveFolder(const std::string& folderSlug) override;

 private:
  Dependencies deps_;
  platform::TaskScope workers_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
