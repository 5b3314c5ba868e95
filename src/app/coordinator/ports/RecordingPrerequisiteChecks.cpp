// The recording's prerequisite checks over the AI service and the Drive sync.
#include "app/coordinator/ports/RecordingPrerequisiteChecks.h"

#include <exception>
#include <stdexcept>

#include "app/categories/CategoryManager.h"
#include "app/pipeline/ProcessingNotices.h"
#include "core/session/SettingsFile.h"

namespace murmelvane::app {
namespace {

std::string describe(const std::exception& error) {
  const auto* known = dynamic_cast<const Error*>(&error);
  return known ? known->description() : error.what();
}

}  // namespace

RecordingPrerequisiteChecks::RecordingPrerequisiteChecks(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
  if (!deps_.ai || !deps_.drive || !deps_.preferences || !deps_.tasks)
    throw std::invalid_argument(
        "RecordingPrerequisiteChecks needs the AI service, the Drive sync, preferences and a task scope");
  workers_ = deps_.tasks.child();
}

RecordingPrerequisiteChecks::~RecordingPrerequisiteChecks() {
  lifeline_.end();
  workers_.requestStop();
  workers_.join();
}

std::string RecordingPrerequisiteChecks::codexReadinessSignature() const {
  return deps_.ai->codexReadinessSignature();
}

void RecordingPrerequisiteChecks::verifyCodex(std::function<void(CodexVerificationResult)> done) {
  workers_.run<CodexVerificationResult>(
      [ai = deps_.ai](std::stop_token stop) {
        try {
          return ai->verifyCodex(stop);
        } catch (const std::exception& error) {
          // A check that could not run is a Codex that cannot run: the user is warned.
          CodexVerificationResult failed;
          failed.message = describe(error);
          return failed;
        }
      },
      std::move(done));
}

void RecordingPrerequisiteChecks::routedActiveFolderSlug(std::function<void(std::optional<std::string>)> done) {
  workers_.run<std::string>(
      [](std::stop_token) { return CategoryManager::activeFolder().slug; },
      // The routes are the Drive model's, read where it lives.
      [this, alive = lifeline_.ref(), done = std::move(done)](std::string slug) {
        if (!alive.isAlive()) return;
        done(deps_.drive->isRouted(slug) ? std::optional<std::string>(std::move(slug)) : std::nullopt);
      });
}

void RecordingPrerequisiteChecks::preflightDrive(const std::string& folderSlug,
                                                 std::function<void(DrivePreflightResult)> done) {
  workers_.run<DrivePreflightResult>(
      [drive = deps_.drive->service(), folderSlug](std::stop_token stop) {
        try {
          return drive->preflight(folderSlug, stop);
        } catch (const std::exception& error) {
          DrivePreflightResult failed;
          failed.status = DrivePreflightResult::Status::unavailable;
          failed.message = describe(error);
          return failed;
        }
      },
      std::move(done));
}

std::string RecordingPrerequisiteChecks::codexRepairPrompt(const CodexVerificationResult& result) const {
  return ProcessingNotices::codexRepairPrompt(result, *deps_.preferences);
}

void RecordingPrerequisiteChecks::chooseDriveFolder(const std::string& folderSlug) {
  deps_.drive->chooseDriveFolder(folderSlug, std::nullopt);
}

}  // namespace murmelvane::app
