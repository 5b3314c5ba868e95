// The processing pipeline from a stopped recording to its transcript: one blocking routine per
// session on a worker thread, over plain stages (calendar link, metadata checkpoints, audible check,
// M4A conversion, Whisper, transcript.md, speakers, completion), that posts every change of its
// published state to the main thread; and the shorter routine of recordings kept as audio only.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/pipeline/PipelineStages.h"
#include "app/pipeline/RecordingChecks.h"
#include "app/pipeline/StoredGeminiKeyTrouble.h"
#include "app/transcription/ProcessingMode.h"
#include "core/calendar/CalendarEvent.h"
#include "core/calendar/CalendarMatchResult.h"
#include "core/recap/AIProvider.h"
#include "core/session/DataDirectoryReader.h"
#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Preferences.h"
#include "platform/TaskScope.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

class ProcessingPipelineError : public Error {
 public:
  static constexpr const char* errorDomain = "ProcessingPipelineError";
  enum Code { cancelled = 1, noTranscriber = 2, sessionFolderMissing = 3 };
  explicit ProcessingPipelineError(Code code);
};

// What the main thread sees of one run.
struct ProcessingActivityUpdate {
  std::string sessionPath;  // the run's key: the session folder at the start, standardised
  std::string title;        // the folder's name at the start
  std::string statusText;
  std::optional<ProcessingStageEstimate> estimate;
};

struct ProcessingRunResult {
  std::string sessionPath;
  std::filesystem::path audioFile;
  std::optional<std::filesystem::path> documentFile;
  std::optional<std::string> warnings;
  std::optional<std::string> error;
  bool discarded = false;  // the run ended quietly after a discard: no result to show
};

class ProcessingPipeline {
 public:
  // The main thread's side. Every callback runs on the main thread, posted in the order of the run.
  struct Observer {
    std::function<void(const ProcessingActivityUpdate&)> stageChanged;  // the first call begins the activity
    std::function<void(const std::string& sessionPath, const std::filesystem::path& folder)> folderRenamed;
    std::function<void(const ProcessingRunResult&)> runEnded;  // gives back the run's count
  };

  struct Environment {
    // The composition root gives these; the constructor throws std::invalid_argument naming one
    // left empty (the transcriber only the local modes use).
    platform::Preferences* preferences = nullptr;  // the application's domain
    const platform::Clock* clock = &platform::Clock::system();
    std::shared_ptr<PipelineTranscriber> transcriber;
    std::shared_ptr<SpeakerAttributionStage> speakers;
    std::shared_ptr<CallWindowReading> callWindow;
    std::shared_ptr<RecapAndDelivery> recap;
    // Blocking calendar match; none configured gives an empty result.
    std::function<CalendarMatchResult(platform::TimePoint start, platform::TimePoint end,
                                      const std::optional<std::string>& meetingURL,
                                      const std::optional<CalendarEvent>& hint, std::stop_token stop)>
        matchEvent;
    std::function<LinkedCalendarEvent(const CalendarEvent& event, const std::string& linkMethod)> linkedEvent;
    // The AI's choice among ambiguous events: (selected id, confidence, reason); throws on failure.
    // None asked when empty.
    std::function<std::tuple<std::optional<std::string>, double, std::string>(
        const std::string& transcript, const std::vector<CalendarEvent>& candidates, AIProvider provider,
        const std::filesystem::path& sessionFolder, std::stop_token stop)>
        disambiguateCalendarMatch;
    std::function<AIProvider()> selectedAIProvider;                     // main thread; Gemini when empty
    std::function<std::optional<std::string>()> validatedGeminiAPIKey;  // main thread
    // Why the stored Gemini key cannot be used (refused, or not checked for want of network); main
    // thread; none when empty or when no key is stored.
    std::function<std::optional<StoredGeminiKeyTrouble>()> storedGeminiKeyTrouble;
    // Set (on the main thread) once the run's session is discarded; the run reads it between its
    // stages without asking the main thread. Never discarded when null.
    std::shared_ptr<const std::atomic<bool>> discarded;
    std::function<void(const std::string& sessionPath)> cancelProcessingForDiscardedSession;  // main thread
    std::function<void(const std::string& title, const std::string& body)> postUserNotification;  // main
    // The failed run's error alert (with its notification and error.log line), main thread, after
    // the run's end is published; none shown when empty.
    std::function<void(const std::string& title, const Error& error)> presentErrorAlert;
    // Whole-run and stage estimates; none when empty.
    std::function<std::optional<ProcessingStageEstimate>(ProcessingMode mode, double durationSeconds)>
        estimatedProcessingTime;
    std::function<std::optional<ProcessingStageEstimate>(
        ProcessingMode mode, const std::string& model, const std::string& language,
        std::optional<AIProvider> provider, double durationSeconds)>
        transcriptionEstimate;
    RecordingChecks::CaptureEventSink captureEvents;
    // The diagnostics event of a failure (category, event, level, fields); none recorded when empty.
    std::function<void(const std::string&, const std::string&, const std::string&,
                       const std::map<std::string, std::string>&)>
        diagnostics;
    std::function<std::filesystem::path(const std::filesystem::path& wav, bool deleteOriginal,
                                        std::stop_token)>
        convertToM4A;
    // The data folder, for the recording folder a notification names; settings.json's at each call
    // when empty.
    DataDirectoryReader dataDirectory;
    // Whether the next launch's recovery processes the session again as it now stands (its rule,
    // asked on the worker of a run that was stopped); the log then says so. Never when empty.
    std::function<bool(const std::filesystem::path& sessionFolder, const std::filesystem::path& audio,
                       platform::TimePoint now)>
        processedAgainAtNextLaunch;
    // Called on the worker as each status is set, before its work (tests stop a run there).
    std::function<void(const std::string& statusText)> stageHook;
    Observer observer;
    // The scope the runs go in: its owner stops them and waits for them (with a deadline, answering
    // the main thread meanwhile) before the services they use end.
    platform::TaskScope tasks;
  };

  struct RecordingRequest {
    std::filesystem::path audioURL;
    platform::TimePoint recordedAt;
    std::optional<platform::TimePoint> endedAt;
    std::optional<std::string> captureNotice;
    std::optional<std::string> meetingURL;
    std::optional<CalendarEvent> calendarHint;
    double duration = 0;
  };
  struct AudioOnlyRequest {
    std::filesystem::path audioURL;
    platform::TimePoint recordedAt;
    std::shared_ptr<const Error> captureFailure;
    double duration = 0;
  };

  explicit ProcessingPipeline(Environment environment);

  // Start the routine on a worker, with its own copy of this pipeline (so this object may go at once);
  // requestStop() on the handle cancels the run at its next check.
  // Callable from any thread.
  platform::Tasks::Handle processRecording(RecordingRequest request);
  platform::Tasks::Handle processAudioOnly(AudioOnlyRequest request);

  // The routines themselves; block the calling thread (never the main thread) and never throw.
  void runRecording(const RecordingRequest& request, std::stop_token stop);
  void runAudioOnly(const AudioOnlyRequest& request, std::stop_token stop);

  // The end of a recording without a stop time: start + duration when positive and finite, else now.
  static platform::TimePoint recordingEndDate(platform::TimePoint start, double duration,
                                              const platform::Clock& clock);
  // A session folder's key: its lexically normal path without a trailing separator.
  static std::string standardizedPath(const std::filesystem::path& folder);
  // The model-missing text of a local mode without a downloaded model.
  static std::string whisperModelMissingMessage(ProcessingMode mode);
  // The body of the "Whisper Model Missing" notification: where the models were looked for, so that
  // models on a disk that is not connected are told apart from models never downloaded.
  static std::string whisperModelMissingNotice(const std::optional<std::filesystem::path>& modelsFolder);
  // "No Whisper model is in “<models folder>”.": where the models were looked for.
  static std::string noWhisperModelIn(const std::filesystem::path& modelsFolder);
  // The application's conversion (Environment::convertToM4A): recording.m4a in the recording's
  // folder, whatever the recording is called.
  static std::filesystem::path convertRecordingToM4A(const std::filesystem::path& wav, bool deleteOriginal,
                                                     std::stop_token stop);

  // The state of one run (defined with the routines).
  struct Run;

 private:
  Environment env_;
};

}  // namespace murmelvane::app
