// The application's recap and delivery road for the processing pipeline: the recap of a transcript
// by the selected provider, the AI meeting title, the after-recap automation, the Drive upload and
// the storage policy, the live-backup transcript of a failed run, the capture record, and the
// completion marker and notification. Also answers the pipeline's calendar question.
//
// Construction: fill a RecapAndDeliveryCollaborators (every member but the recap estimate; the
// constructor throws std::invalid_argument naming one left empty) and hand the stages to the
// pipeline:
//   auto stages = std::make_shared<RecapAndDeliveryStages>(collaborators);
//   environment.recap = stages;
//   environment.disambiguateCalendarMatch = stages->calendarQuestion();
#pragma once

#include <memory>

#include "app/pipeline/CalendarMatchQuestion.h"
#include "app/pipeline/DeliveryStages.h"
#include "app/pipeline/MeetingTitleRequest.h"
#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/RecapAndDeliveryCollaborators.h"
#include "app/pipeline/RecapRun.h"

namespace murmelvane::app {

// Threading: every member runs on the pipeline's worker and may block; several runs may use one
// instance at once (it keeps no run state).
class RecapAndDeliveryStages : public RecapAndDelivery {
 public:
  explicit RecapAndDeliveryStages(RecapAndDeliveryCollaborators collaborators);

  RecapOutcome recapFromTranscript(const TranscriptHandOver& handOver, std::stop_token stop) override;
  void finish(const FinishedRun& run) override;
  CaptureIntegrityReading captureIntegrity(const std::filesystem::path& sessionFolder,
                                           const std::optional<std::string>& captureNotice) override;
  std::string generateMeetingTitle(const std::optional<std::string>& sourceText,
                                   const std::optional<LinkedCalendarEvent>& linkedEvent,
                                   const std::filesystem::path& sessionFolder, const RunHooks& hooks,
                                   std::stop_token stop) override;
  void deliver(const Delivery& delivery, std::stop_token stop) override;
  std::optional<std::filesystem::path> saveFallbackTranscriptFromLiveBackup(
      const std::filesystem::path& audioFile, const std::string& reason) override;
  murmelvane::ProcessingResult generateAudioRecap(const std::filesystem::path& audioFile,
                                                  const std::string& apiKey,
                                                  const std::optional<SessionContext>& context,
                                                  std::stop_token stop) override;
  std::filesystem::path saveRecap(const std::string& text, const std::filesystem::path& audioFile,
                                  const std::optional<SessionContext>& context) override;

  // The pipeline's `disambiguateCalendarMatch`; keeps these stages alive while it is held.
  std::function<std::tuple<std::optional<std::string>, double, std::string>(
      const std::string& transcript, const std::vector<CalendarEvent>& candidates, AIProvider provider,
      const std::filesystem::path& sessionFolder, std::stop_token stop)>
  calendarQuestion() const;

  const RecapAndDeliveryCollaborators& collaborators() const { return *with_; }

 private:
  // Shared so a calendar question handed out keeps the collaborators it refers to.
  std::shared_ptr<const RecapAndDeliveryCollaborators> with_;
};

}  // namespace murmelvane::app
