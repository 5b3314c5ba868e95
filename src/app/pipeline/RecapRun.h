// The recap stage of a Transcript + Recap run: the recap input file, the checkpoint, the speech
// check, the chosen provider's recap, recap.md, and the warning of a recap that could not be made.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/RecapAndDeliveryCollaborators.h"

namespace murmelvane::app {

// Threading: the pipeline's worker; blocks on the provider and the disk.
class RecapRun {
 public:
  static constexpr int maxCueCharacters = 700;
  static constexpr double maxCueSeconds = 12;
  static constexpr const char* noSpeechWarning = "Recap skipped: Whisper found no speech in this recording.";
  static constexpr const char* noKeyWarning =
      "Recap skipped: no AI API key configured. transcript.md was saved successfully.";
  static constexpr const char* emptyRecapDescription = "The provider returned an empty recap";

  // `collaborators` must be completed and outlive the run.
  explicit RecapRun(const RecapAndDeliveryCollaborators& collaborators) : with_(collaborators) {}

  // A provider that fails or answers with nothing only adds its warning and leaves the transcript
  // as the document; file errors and discards throw.
  RecapAndDelivery::RecapOutcome run(const RecapAndDelivery::TranscriptHandOver& handOver,
                                     std::stop_token stop);

  // "<Provider> recap failed: <description>. transcript.md was saved successfully."
  static std::string failureWarning(AIProvider provider, const std::string& description);
  // The recap text to save: the incomplete-recording notice, a blank line and the trimmed recap; the
  // recap unchanged without a notice.
  static std::string recapText(const std::string& summary, const std::optional<std::string>& notice);

 private:
  // The provider's answer; none when it was skipped for want of a key.
  std::optional<ProcessingResult> ask(const RecapAndDelivery::TranscriptHandOver& handOver,
                                      const std::string& transcript,
                                      const std::optional<SessionContext>& context, std::stop_token stop);

  const RecapAndDeliveryCollaborators& with_;
};

}  // namespace murmelvane::app
