// The completion marker and notification of a finished run.
#include "app/pipeline/CompletionNotice.h"

#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "core/session/SessionFileKind.h"

namespace murmelvane::app {

CompletionNotice::Text CompletionNotice::text(const RecapAndDelivery::FinishedRun& run) {
  const bool hasOutput = run.documentFile.has_value();
  const std::string processed = "Your recording has been processed successfully";
  const std::string audioOnly = "Audio saved without transcription";
  // A silent recording keeps its audio and nothing else: the notice says so and why.
  if (run.silent && !hasOutput) {
    return {"Recording Saved",
            run.mode == ProcessingMode::gemini ? silentWithoutRecap : silentWithoutTranscript};
  }
  if (run.noSpeech && (run.mode == ProcessingMode::whisper || run.mode == ProcessingMode::hybrid)) {
    return {"No Speech Heard", run.mode == ProcessingMode::hybrid ? noSpeechWithoutRecap : noSpeechTranscript};
  }
  switch (run.mode) {
    case ProcessingMode::gemini:
      return hasOutput ? Text{"Transcription Complete", processed} : Text{"Recording Saved", audioOnly};
    case ProcessingMode::whisper:
      return {"Transcript Complete (Local)", hasOutput ? processed : "Transcript saved successfully"};
    case ProcessingMode::hybrid: {
      const bool isRecap = hasOutput && SessionFileNaming::matches(run.documentFile->filename().string(),
                                                                   SessionFileKind::summary);
      if (isRecap) return {"Recap Complete (Hybrid)", processed};
      // A transcript alone is not announced as a recap.
      return {run.recapFailed ? "Transcript Complete (Recap Failed)" : "Transcript Complete (Recap Skipped)",
              "Transcript saved successfully"};
    }
    case ProcessingMode::recordOnly:
      return {"Recording Saved", hasOutput ? processed : audioOnly};
  }
  return {"Recording Saved", processed};
}

void CompletionNotice::finish(const RecapAndDelivery::FinishedRun& run,
                              const platform::Preferences& preferences,
                              const std::function<void(const std::string&, const std::string&)>& post,
                              const DataDirectoryReader& dataDirectory, const platform::Clock& clock) {
  SessionOutcomeFiles::writeProcessingCompleteMarker(run.audioFile.parent_path(), run.audioFile,
                                                     run.documentFile, run.mode, clock);
  const Text chosen = text(run);
  if (!ProcessingNotices::meetingReadyNotificationsEnabled(preferences)) {
    coordinatorLog().info("Meeting-ready notification turned off in Settings: " + chosen.title);
    return;
  }
  if (post)
    post(chosen.title,
         ProcessingNotices::completionNotificationBody(chosen.message, run.audioFile, run.linkedEvent,
                                                       dataDirectory()));
}

}  // namespace murmelvane::app
