// The recap and delivery road the application plugs into the processing pipeline.
#include "app/pipeline/RecapAndDeliveryStages.h"

#include <stdexcept>

#include "app/pipeline/CompletionNotice.h"
#include "app/pipeline/LiveBackupTranscript.h"
#include "app/pipeline/SessionCaptureIntegrity.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

RecapAndDeliveryStages::RecapAndDeliveryStages(RecapAndDeliveryCollaborators collaborators)
    : with_(std::make_shared<const RecapAndDeliveryCollaborators>(std::move(collaborators))) {
  if (const auto missing = with_->missingMember())
    throw std::invalid_argument("The recap and delivery stages need their " + *missing);
}

RecapAndDelivery::RecapOutcome RecapAndDeliveryStages::recapFromTranscript(const TranscriptHandOver& handOver,
                                                                           std::stop_token stop) {
  return RecapRun(*with_).run(handOver, stop);
}

void RecapAndDeliveryStages::finish(const FinishedRun& run) {
  CompletionNotice::finish(run, *with_->preferences, with_->postNotification, with_->dataDirectory, *with_->clock);
}

CaptureIntegrityReading RecapAndDeliveryStages::captureIntegrity(
    const fs::path& sessionFolder, const std::optional<std::string>& captureNotice) {
  return SessionCaptureIntegrity::reading(sessionFolder, captureNotice);
}

std::string RecapAndDeliveryStages::generateMeetingTitle(
    const std::optional<std::string>& sourceText, const std::optional<LinkedCalendarEvent>& linkedEvent,
    const fs::path& sessionFolder, const RunHooks& hooks, std::stop_token stop) {
  return MeetingTitleRequest(*with_).generate(sourceText, linkedEvent, sessionFolder, hooks, stop);
}

void RecapAndDeliveryStages::deliver(const Delivery& delivery, std::stop_token stop) {
  DeliveryStages(*with_).deliver(delivery, stop);
}

std::optional<fs::path> RecapAndDeliveryStages::saveFallbackTranscriptFromLiveBackup(
    const fs::path& audioFile, const std::string& reason) {
  return LiveBackupTranscript::save(audioFile, reason, *with_->clock);
}

murmelvane::ProcessingResult RecapAndDeliveryStages::generateAudioRecap(
    const fs::path& audioFile, const std::string& apiKey, const std::optional<SessionContext>& context,
    std::stop_token stop) {
  return with_->ai->generateAudioRecap(audioFile, apiKey, context, stop);
}

fs::path RecapAndDeliveryStages::saveRecap(const std::string& text, const fs::path& audioFile,
                                           const std::optional<SessionContext>& context) {
  return with_->ai->saveRecap(text, audioFile, context);
}

std::function<std::tuple<std::optional<std::string>, double, std::string>(
    const std::string&, const std::vector<CalendarEvent>&, AIProvider, const fs::path&, std::stop_token)>
RecapAndDeliveryStages::calendarQuestion() const {
  return [with = with_](const std::string& transcript, const std::vector<CalendarEvent>& candidates,
                        AIProvider provider, const fs::path& sessionFolder, std::stop_token stop) {
    return CalendarMatchQuestion(*with).ask(transcript, candidates, provider, sessionFolder, stop);
  };
}

}  // namespace murmelvane::app
