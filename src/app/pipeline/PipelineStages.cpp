// The pass-through defaults of the stages other areas plug into the pipeline.
#include "app/pipeline/PipelineStages.h"

#include "app/ai/AISummaryService.h"
#include "app/pipeline/SessionNaming.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "core/transcription/CallSpeakerFile.h"
#include "platform/Json.h"

namespace murmelvane::app {
namespace fs = std::filesystem;

std::optional<std::string> CallWindowReading::meetingURL(const fs::path& sessionFolder) {
  // The link is a hint for the calendar match: the whole file must read, whatever containsAudio says.
  const auto timeline = CallSpeakerFile::readFull(sessionFolder);
  if (!timeline || !timeline->meetingURL || timeline->meetingURL->empty()) return std::nullopt;
  return timeline->meetingURL;
}

RecapAndDelivery::RecapOutcome RecapAndDelivery::recapFromTranscript(const TranscriptHandOver&,
                                                                     std::stop_token) {
  return {};
}

void RecapAndDelivery::finish(const FinishedRun& run) {
  SessionOutcomeFiles::writeProcessingCompleteMarker(run.audioFile.parent_path(), run.audioFile,
                                                     run.documentFile, run.mode);
}

CaptureIntegrityReading RecapAndDelivery::captureIntegrity(const fs::path&,
                                                           const std::optional<std::string>& notice) {
  CaptureIntegrityReading reading;
  reading.isComplete = !notice.has_value();
  return reading;
}

std::string RecapAndDelivery::generateMeetingTitle(const std::optional<std::string>& sourceText,
                                                   const std::optional<LinkedCalendarEvent>& linkedEvent,
                                                   const fs::path&, const RunHooks&, std::stop_token) {
  return SessionNaming::fallbackSessionTitle(sourceText, linkedEvent);
}

void RecapAndDelivery::deliver(const Delivery&, std::stop_token) {}

std::optional<fs::path> RecapAndDelivery::saveFallbackTranscriptFromLiveBackup(const fs::path&,
                                                                               const std::string&) {
  return std::nullopt;
}

ProcessingResult RecapAndDelivery::generateAudioRecap(const fs::path& audioFile, const std::string& apiKey,
                                                      const std::optional<SessionContext>& context,
                                                      std::stop_token stop) {
  return AISummaryService().generateAudioRecap(audioFile, apiKey, context, stop);
}

fs::path RecapAndDelivery::saveRecap(const std::string& text, const fs::path& audioFile,
                                     const std::optional<SessionContext>& context) {
  return AISummaryService().saveRecap(text, audioFile, context);
}

}  // namespace murmelvane::app
