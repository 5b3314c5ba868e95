// The stages the processing pipeline calls but other areas own, each a small interface with a
// pass-through default: speaker attribution and voice diarization (declared by the speakers area,
// which implements it), the call-window reading, the on-device transcriber, and the recap, title
// and delivery road that follows the transcript.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/speakers/SpeakerAttributionStage.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarMatchDiagnostics.h"
#include "core/calendar/LinkedCalendarEvent.h"
#include "core/recap/AIProvider.h"
#include "core/recap/ProcessingResult.h"
#include "core/session/SessionContext.h"
#include "core/transcription/ProcessingStageEstimate.h"
#include "core/transcription/SpeakerAttributionContext.h"
#include "core/transcription/VoiceDiarizationFile.h"
#include "core/transcription/WhisperTranscription.h"
#include "core/transcription/WhisperTranscriptionResult.h"
#include "platform/Error.h"

namespace murmelvane::app {

// Every member below is called on the pipeline's worker thread and may block; an implementation
// that needs the main thread posts there and waits.

// What the call-window reader left in the session.
class CallWindowReading {
 public:
  virtual ~CallWindowReading() = default;
  // The meeting link the reader saw ("meetingURL" of .channels/speakers.json when the file reads),
  // or nullopt.
  virtual std::optional<std::string> meetingURL(const std::filesystem::path& sessionFolder);
};

// The on-device transcriber: the Whisper service as the pipeline needs it.
class PipelineTranscriber {
 public:
  virtual ~PipelineTranscriber() = default;
  virtual bool hasDownloadedModel() = 0;
  // Where the models are looked for, for the notice that none is there; none when unknown.
  virtual std::optional<std::filesystem::path> modelsFolder() { return std::nullopt; }
  virtual std::string resolvedModelId() = 0;
  virtual std::optional<std::string> loadedModelId() = 0;
  // Blocks until loaded; throws the load's error.
  virtual void loadModel(const std::string& modelId, std::stop_token stop) = 0;
  // Throw the transcription's error.
  virtual WhisperTranscriptionResult transcribe(const WhisperTranscription::Request& request,
                                                std::stop_token stop) = 0;
  virtual WhisperTranscriptionResult transcribeSeparatedChannels(
      std::vector<float> local, std::vector<float> remote, const std::optional<std::string>& language,
      const std::vector<std::string>& participants, const std::optional<std::string>& meetingTitle,
      std::stop_token stop) = 0;
};

// How much of the recording was captured, as the capture-integrity record tells it.
struct CaptureIntegrityReading {
  bool isComplete = true;
  // The incomplete-recording notice placed into a document of the kind ("transcript", "recap").
  std::function<std::string(const std::string& text, const std::string& kind)> withNotice;
  // The notice block alone for a document of the kind; none for a complete capture.
  std::function<std::optional<std::string>(const std::string& kind)> notice;
};

// What a stage may do to the run that called it. Each member is set by the pipeline.
struct RunHooks {
  // Shows a status on the run's activity; no estimate keeps the activity's estimate.
  std::function<void(const std::string& statusText, std::optional<ProcessingStageEstimate> estimate)>
      showStage;
  // Adds a line to the run's warnings and to warning.txt.
  std::function<void(const std::string& warning)> appendWarning;
  // Throws when the session was discarded or the run cancelled.
  std::function<void()> checkDiscard;
  std::function<bool()> isDiscarded;
};

// The road after the transcript and the finishing steps: recap, title, automation, Drive, storage
// policy, completion notice. The defaults end a session without a recap: a title made without AI,
// no delivery, the completion marker and a plain result.
class RecapAndDelivery {
 public:
  virtual ~RecapAndDelivery() = default;

  struct FinishedRun {
    std::string sessionPath;
    std::filesystem::path audioFile;
    std::optional<std::filesystem::path> documentFile;
    std::optional<std::string> warnings;
    std::optional<LinkedCalendarEvent> linkedEvent;
    ProcessingMode mode = ProcessingMode::whisper;
    bool recapFailed = false;  // a Transcript + Recap run whose recap could not be made
    bool silent = false;       // the audible check found no audio, so nothing was transcribed or recapped
    bool noSpeech = false;     // Whisper heard no speech: the transcript holds no words (and no recap was made)
  };
  struct FailedRun {
    std::string sessionPath;
    std::filesystem::path audioFile;
    std::shared_ptr<const Error> error;
    std::string reason;  // names the stage that failed
    std::optional<std::filesystem::path> transcriptFile;
    ProcessingMode mode = ProcessingMode::whisper;
  };

  // What the transcription stage hands a Transcript + Recap session to the recap stage.
  struct TranscriptHandOver {
    std::string sessionPath;
    std::filesystem::path audioFile;
    std::filesystem::path transcriptFile;
    // This run's transcription; none when another program wrote the transcript, which is then
    // read from transcriptFile.
    const WhisperTranscriptionResult* result = nullptr;
    std::optional<VoiceDiarizationFile> diarization;
    std::optional<SpeakerAttributionContext> attribution;  // the transcript's labels and notes
    std::optional<LinkedCalendarEvent> linkedEvent;
    CalendarMatchDiagnostics diagnostics;
    std::optional<SessionContext> sessionContext;
    std::optional<std::int64_t> earlierContextRevision;
    std::optional<std::string> warnings;
    std::optional<std::string> captureNotice;
    AIProvider provider = AIProvider::gemini;  // read once, before transcription
    std::optional<ProcessingStageEstimate> wholeEstimate;
    RunHooks hooks;
    // Writes metadata.json as a Transcript + Recap checkpoint (no processing time) with the run
    // record and context revision given; throws the writer's error.
    std::function<void(const std::optional<AIUsageMetadata>& usage,
                       std::optional<std::int64_t> contextRevision)>
        writeCheckpoint;
  };
  struct RecapOutcome {
    std::optional<std::filesystem::path> recapFile;  // none: the transcript is the document
    std::optional<AIUsageMetadata> usage;
    std::optional<std::int64_t> contextRevision;
    bool recapFailed = false;
    std::vector<std::string> warnings;  // added to the run's warnings
  };
  // The recap of a transcript. A provider that fails only adds its warning; a file error or a
  // discard throws and fails the run.
  virtual RecapOutcome recapFromTranscript(const TranscriptHandOver& handOver, std::stop_token stop);
  // The last step of a kept session, after the final metadata: the completion marker by default.
  virtual void finish(const FinishedRun& run);

  virtual CaptureIntegrityReading captureIntegrity(const std::filesystem::path& sessionFolder,
                                                   const std::optional<std::string>& captureNotice);
  // Always a title; the default is the fallback title of the source text and the event.
  virtual std::string generateMeetingTitle(const std::optional<std::string>& sourceText,
                                           const std::optional<LinkedCalendarEvent>& linkedEvent,
                                           const std::filesystem::path& sessionFolder, const RunHooks& hooks,
                                           std::stop_token stop);
  struct Delivery {
    std::string sessionPath;
    std::filesystem::path sessionFolder;  // renamed
    std::filesystem::path recapFile;
    std::optional<std::string> captureNotice;
    RunHooks hooks;
  };
  // Automation, Drive upload and storage policy of a session with a recap; warnings go through the
  // hooks and a discard between the stages throws.
  virtual void deliver(const Delivery& delivery, std::stop_token stop);
  // The provisional transcript from the live backup, for a failed run without a transcript.
  virtual std::optional<std::filesystem::path> saveFallbackTranscriptFromLiveBackup(
      const std::filesystem::path& audioFile, const std::string& reason);
  // The Gemini audio recap of the Audio Recap mode; throws the provider's error.
  virtual murmelvane::ProcessingResult generateAudioRecap(const std::filesystem::path& audioFile,
                                                          const std::string& apiKey,
                                                          const std::optional<SessionContext>& context,
                                                          std::stop_token stop);
  // Saves a recap text beside the audio; returns the file.
  virtual std::filesystem::path saveRecap(const std::string& text, const std::filesystem::path& audioFile,
                                          const std::optional<SessionContext>& context);
};

}  // namespace murmelvane::app
