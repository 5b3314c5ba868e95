// The processing routines of a stopped recording, run on a worker thread stage by stage.
#include "app/pipeline/ProcessingPipeline.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/people/SessionPeopleService.h"
#include "app/pipeline/CalendarMatchResolution.h"
#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/pipeline/SessionNaming.h"
#include "app/pipeline/SessionOutcomeFiles.h"
#include "app/sessions/SessionDiscard.h"
#include "app/sessions/SessionMetadataWriter.h"
#include "app/sessions/SessionTitle.h"
#include "app/transcription/ProcessingModeResolution.h"
#include "core/agents/AgentSearch.h"
#include "core/preferences/PreferenceKeys.h"
#include "core/session/SessionFileKind.h"
#include "core/session/SessionFileNames.h"
#include "core/session/SessionHold.h"
#include "core/session/SessionLeftovers.h"
#include "core/session/SessionMetadata.h"
#include "core/session/SessionMetadataFile.h"
#include "core/session/SessionPath.h"
#include "core/transcription/StereoSidecarFiles.h"
#include "core/transcription/TranscriptMarkdown.h"
#include "core/transcription/WhisperModelVariant.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLinks.h"
#include "platform/Dates.h"
#include "platform/MainThread.h"
#include "platform/Measures.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/audio/M4AConverter.h"
#include "platform/audio/RecorderError.h"
#include "platform/speech/StereoChannelSidecar.h"

namespace murmelvane::app {
namespace fs = std::filesystem;
using platform::MainThread;

namespace {

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

}  // namespace

std::string ProcessingPipeline::standardizedPath(const fs::path& path) {
  return SessionPath::standardized(path);
}

fs::path ProcessingPipeline::convertRecordingToM4A(const fs::path& wav, bool deleteOriginal, std::stop_token stop) {
  fs::path folder = wav.parent_path();
  if (folder.empty()) folder = ".";
  return platform::M4AConverter::convert(wav, folder / SessionFileNames::recordingM4A, deleteOriginal, stop);
}

ProcessingPipelineError::ProcessingPipelineError(Code code)
    : Error(errorDomain, code,
            code == cancelled       ? "Processing was cancelled before it finished."
            : code == noTranscriber ? "No on-device transcriber is available."
                                    : "The session folder was moved or renamed while it was being processed; "
                                      "processing stopped so the session is not split in two.") {}

// The state of one run, owned by its worker.
struct ProcessingPipeline::Run {
  Environment& env;
  std::stop_token stop;
  std::string sessionPath;
  std::string folderName;
  fs::path folder;
  fs::path receivedAudio;
  fs::path audioFile;           // the session's audio: the WAV, then the converted file
  fs::path transcriptionAudio;  // the file Whisper reads
  ProcessingMode effectiveMode = ProcessingMode::recordOnly;
  ProcessingMode selectedMode = ProcessingMode::recordOnly;  // the person's choice, before a missing model
  std::optional<std::string> modelMissing;
  std::string modelMissingNotice;
  platform::TimePoint recordedAt;
  double duration = 0;
  std::optional<std::string> captureNotice;
  std::chrono::steady_clock::time_point start;
  std::optional<std::string> warnings;
  CalendarMatchResult match;
  std::optional<LinkedCalendarEvent> linkedEvent;
  CalendarMatchDiagnostics diagnostics;
  std::optional<SessionContext> sessionContext;
  std::optional<fs::path> document;
  std::optional<AIUsageMetadata> usage;
  std::optional<SessionMetadata::WhisperMetadata> whisper;
  std::optional<std::int64_t> contextRevision;
  std::optional<ProcessingStageEstimate> wholeEstimate;
  bool recapFailed = false;
  std::string stage;
  std::optional<SessionHold> hold;  // from the entry to the run's end
  // The transcript another program wrote while this run waited for its hold: it is the session's,
  // and is never made again over it.
  std::optional<fs::path> othersTranscript;

  Run(Environment& environment, std::stop_token token) : env(environment), stop(std::move(token)) {}

  const platform::Clock& clock() const { return *env.clock; }

  void setStage(const std::string& text, std::optional<ProcessingStageEstimate> estimate = std::nullopt) {
    stage = text;
    if (env.observer.stageChanged) {
      ProcessingActivityUpdate update{sessionPath, folderName, text, estimate};
      MainThread::post([observer = env.observer.stageChanged, update] { observer(update); });
    }
    if (env.stageHook) env.stageHook(text);
  }

  // Read even when the run is stopped: a discard stops the run too, and the flag tells the two apart.
  bool isDiscarded() const { return env.discarded && env.discarded->load(); }

  // Between stages: a discarded session or a cancelled task stops the run.
  void checkDiscard() const {
    if (isDiscarded()) throw SessionDiscardedError();
    if (stop.stop_requested()) throw ProcessingPipelineError(ProcessingPipelineError::cancelled);
  }

  void appendWarning(const std::string& text) {
    SessionOutcomeFiles::appendWarning(text, warnings, audioFile, clock());
  }

  // Where the session folder went when it was moved away under the run (into the Trash by a file
  // manager, say), as the run's hold tells; nullopt while it is at its path, or when nothing tells.
  std::optional<fs::path> movedFolder() const {
    if (!hold || hold->holds(hold->folder())) return std::nullopt;
    const auto place = hold->placeNow();
    if (!place || *place == hold->folder()) return std::nullopt;
    return place;
  }

  // A folder that went away under the run (renamed or moved by the user) is never created again:
  // the session would be split in two.
  void requireSessionFolder() const {
    std::error_code ec;
    if (!fs::is_directory(audioFile.parent_path(), ec))
      throw ProcessingPipelineError(ProcessingPipelineError::sessionFolderMissing);
  }

  RunHooks hooks() {
    RunHooks hooks;
    hooks.showStage = [this](const std::string& text, std::optional<ProcessingStageEstimate> estimate) {
      setStage(text, estimate);
    };
    hooks.appendWarning = [this](const std::string& text) { appendWarning(text); };
    hooks.checkDiscard = [this] { checkDiscard(); };
    hooks.isDiscarded = [this] { return isDiscarded(); };
    return hooks;
  }

  void notify(const std::string& title, const std::string& body) const {
    if (!env.postUserNotification) return;
    MainThread::post([post = env.postUserNotification, title, body] { post(title, body); });
  }

  void presentErrorAlert(const std::string& title, const Error& error) const {
    if (!env.presentErrorAlert) return;
    MainThread::post([present = env.presentErrorAlert, title, error] { present(title, error); });
  }

  void postMeetingReady(const std::string& title, const std::string& body) const {
    if (!ProcessingNotices::meetingReadyNotificationsEnabled(*env.preferences)) {
      coordinatorLog().info("Meeting-ready notification turned off in Settings: " + title);
      return;
    }
    notify(title, body);
  }

  void writeMetadata(const fs::path& audio, std::optional<double> processingTime = std::nullopt,
                     bool withRevision = false) const {
    requireSessionFolder();
    SessionMetadataWrite write;
    write.recordingURL = audio;
    write.dataDirectory = env.dataDirectory();
    write.recordedAt = recordedAt;
    write.usage = usage;
    if (linkedEvent) write.calendarEvent = linkedEvent->toJson();
    write.calendarMatchDiagnostics = diagnostics.toJson();
    write.processingMode = effectiveMode;
    write.whisper = whisper;
    write.processingTimeSeconds = processingTime;
    write.durationSeconds = duration;
    if (withRevision) write.contextRevision = contextRevision;
    SessionMetadataWriter::writeMetadataFile(write);
  }

  double elapsedSeconds() const {
    return std::chrono::duration<double>(clock().monotonicNow() - start).count();
  }

  // The entry of both routines: the WAV repair, the mode in effect, the run's key and its first status.
  void enter(const fs::path& audio, platform::TimePoint started, double seconds, bool withEstimate) {
    receivedAudio = audio;
    audioFile = audio;
    transcriptionAudio = audio;
    recordedAt = started;
    duration = seconds;
    folder = audio.parent_path();
    sessionPath = standardizedPath(folder);
    folderName = folder.filename().string();
    // Nothing of a session is held, repaired, converted or written through a link out of the data folder.
    platform::DataFolderLinks::refuseLinkLeadingOut(folder, env.dataDirectory());
    holdSession();
    RecordingChecks::repairWAVHeaderIfNeeded(audio, env.captureEvents);
    const bool providerIsGemini = selectedProvider() == AIProvider::gemini;
    const auto selected =
        ProcessingModeResolution::selectedProcessingMode(*env.preferences, providerIsGemini);
    const bool local = selected == ProcessingMode::whisper || selected == ProcessingMode::hybrid;
    const bool hasModel = env.transcriber && env.transcriber->hasDownloadedModel();
    if (local && !hasModel) {
      modelMissing = ProcessingPipeline::whisperModelMissingMessage(selected);
      modelMissingNotice = ProcessingPipeline::whisperModelMissingNotice(
          env.transcriber ? env.transcriber->modelsFolder() : std::nullopt);
    }
    selectedMode = selected;
    effectiveMode = ProcessingModeResolution::effectiveMode(selected, !local || hasModel);
    start = clock().monotonicNow();
    if (withEstimate && env.estimatedProcessingTime)
      wholeEstimate = env.estimatedProcessingTime(effectiveMode, duration);
    setStage("Preparing " + title(effectiveMode), wholeEstimate);
  }

  // The session is the run's until it ends: the tool's transcribe, say, finds it busy, and nobody
  // moves its folder. One that another holds (the tool transcribes it) is waited for; one where no
  // hold can be made (a read-only folder) is processed all the same, as nobody else writes there.
  void holdSession() {
    bool waited = false;
    try {
      hold = SessionHold::take(folder, SessionHold::processingNote, stop, [this, &waited] {
        waited = true;
        coordinatorLog().info("Waiting for " + folderName + ": " + SessionHold::holderOf(folder));
        setStage("Waiting for another program to finish with this recording");
      });
    } catch (const SessionLockError& failure) {
      if (failure.code() != SessionLockError::lockFailed)
        throw ProcessingPipelineError(ProcessingPipelineError::sessionFolderMissing);
      coordinatorLog().error("Processing " + folderName + " without holding it: " + failure.description());
      return;
    }
    if (!hold) throw ProcessingPipelineError(ProcessingPipelineError::cancelled);
    if (waited) lookAgainAfterWaiting();
  }

  // The program waited for worked on this session: what it made is read again, as it now stands.
  void lookAgainAfterWaiting() {
    othersTranscript = sessionFile(folder, SessionFileKind::transcript);
    if (!othersTranscript) return;
    coordinatorLog().info(folderName + " was transcribed by another program meanwhile; its " +
                          othersTranscript->filename().string() + " is kept");
    // Its record of the transcription goes on in metadata.json beside this run's.
    try {
      const auto metadata = SessionMetadataFile::readOptional(folder);
      if (metadata && metadata->is_object() && metadata->contains("whisper") &&
          (*metadata)["whisper"].is_object())
        whisper = SessionMetadata::WhisperMetadata::fromJson((*metadata)["whisper"]);
    } catch (const std::exception& error) {
      coordinatorLog().error("Could not read the transcription record of " + folderName + ": " +
                             error.what());
    }
  }

  AIProvider selectedProvider() const {
    if (!env.selectedAIProvider) return AIProvider::gemini;
    return MainThread::call<AIProvider>(stop, env.selectedAIProvider).value_or(AIProvider::gemini);
  }

  void matchCalendar(platform::TimePoint end, const std::optional<std::string>& meetingURL,
                     const std::optional<CalendarEvent>& hint) {
    if (env.matchEvent) {
      match = env.matchEvent(recordedAt, end, meetingURL, hint, stop);
    } else {
      match.diagnostics.recordingStart = recordedAt;
      match.diagnostics.recordingEnd = end;
      match.diagnostics.reason = "calendar_not_configured";
    }
    diagnostics = match.diagnostics;
    checkDiscard();
  }

  // A failed conversion keeps the WAV as the session's audio and tells why among the warnings; so
  // does a conversion that hands the WAV back without saying why.
  void convertKeepingWAVOnFailure(bool deleteWAV) {
    const fs::path source = audioFile;
    std::optional<std::string> reason;
    try {
      audioFile = env.convertToM4A(source, deleteWAV, stop);
      using platform::Text;
      if (Text::lowercased(source.extension().string()) == ".wav" &&
          Text::lowercased(audioFile.extension().string()) != ".m4a")
        reason = "the export did not produce a valid M4A file.";
    } catch (const platform::RecorderError& error) {
      audioFile = source;
      // A silent recording's M4A was not broken, only too small to check: the converter's own words
      // say that, and that the WAV stays.
      if (error.code() == platform::RecorderError::silentRecordingKept) {
        coordinatorLog().info(error.description());
        appendWarning(error.description());
        return;
      }
      reason = error.description();
    } catch (const Error& error) {
      audioFile = source;
      reason = error.description();
    }
    if (!reason) return;
    // A folder moved away under the conversion keeps its recording whole: its old path reads as
    // 0 kB, so the move is what is said.
    requireSessionFolder();
    std::error_code ec;
    const auto size = fs::file_size(audioFile, ec);
    const std::string text = "M4A conversion failed — keeping WAV (" +
                             platform::Measures::fileSizeOfBytes(ec ? 0 : size) + "). Reason: " + *reason;
    coordinatorLog().error(text);
    appendWarning(text);
  }

  // Ends a run refused at its entry because its session folder leads out of the data folder: nothing
  // is written there, not even the error file a failure leaves; the log says why.
  bool endIfRefused(const Error& error) const {
    if (error.domain() != platform::DataFolderLinkError::errorDomain) return false;
    coordinatorLog().error("Processing of " + folderName + " refused: " + error.description());
    publishEnd({sessionPath, audioFile, std::nullopt, std::nullopt, error.description(), false});
    return true;
  }

  // Ends a run whose session was discarded: the coordinator cancels its job; nothing is written.
  bool endIfDiscarded() const {
    if (!isDiscarded()) return false;
    if (env.cancelProcessingForDiscardedSession) {
      MainThread::post(
          [cancel = env.cancelProcessingForDiscardedSession, key = sessionPath] { cancel(key); });
    }
    publishEnd({sessionPath, audioFile, std::nullopt, warnings, std::nullopt, true});
    return true;
  }

  // Ends a run stopped from outside without a discard: the application is going away. The session
  // is left as an interrupted one (no error file, no notice), so the next launch's recovery sweep
  // may process it again instead of passing over a failure.
  bool endIfStopped(const Error& error) const {
    if (!stop.stop_requested()) return false;
    // Said only where it holds: a session that already has its transcript, say, is passed over.
    const bool again = env.processedAgainAtNextLaunch &&
                       env.processedAgainAtNextLaunch(audioFile.parent_path(), audioFile, clock().now());
    coordinatorLog().info("Processing of " + audioFile.filename().string() + " stopped before it finished; " +
                          (again
                               ? "it is processed again at the next launch"
                               : "what it made so far stays, and the next launch does not process it again"));
    publishEnd({sessionPath, audioFile, std::nullopt, warnings, error.description(), false});
    return true;
  }

  void publishEnd(ProcessingRunResult result) const {
    if (!env.observer.runEnded) return;
    MainThread::post([observer = env.observer.runEnded, result = std::move(result)] { observer(result); });
  }
};

ProcessingPipeline::ProcessingPipeline(Environment environment) : env_(std::move(environment)) {
  env_.dataDirectory = dataDirectoryReader(std::move(env_.dataDirectory));
  const std::pair<bool, const char*> parts[] = {{env_.preferences != nullptr, "preferences"},
                                                {env_.clock != nullptr, "clock"},
                                                {env_.speakers != nullptr, "speakers"},
                                                {env_.callWindow != nullptr, "callWindow"},
                                                {env_.recap != nullptr, "recap"},
                                                {static_cast<bool>(env_.convertToM4A), "convertToM4A"},
                                                {static_cast<bool>(env_.tasks), "task scope"}};
  for (const auto& [given, name] : parts) {
    if (!given) throw std::invalid_argument(std::string("The processing pipeline needs its ") + name);
  }
}

platform::TimePoint ProcessingPipeline::recordingEndDate(platform::TimePoint start, double duration,
                                                         const platform::Clock& clock) {
  if (std::isfinite(duration) && duration > 0) {
    return start +
           std::chrono::duration_cast<platform::TimePoint::duration>(std::chrono::duration<double>(duration));
  }
  return clock.now();
}

std::string ProcessingPipeline::whisperModelMissingMessage(ProcessingMode mode) {
  return title(mode) +
         " needs a downloaded Whisper model. Recording was saved as audio only. Open Settings > Recording > "
         "Whisper Model to download a Whisper model before using this mode.";
}

std::string ProcessingPipeline::whisperModelMissingNotice(const std::optional<fs::path>& modelsFolder) {
  const std::string saved = "Recording will be saved as audio only.";
  if (!modelsFolder) return saved;
  return noWhisperModelIn(*modelsFolder) + " " + saved;
}

std::string ProcessingPipeline::noWhisperModelIn(const fs::path& modelsFolder) {
  return "No Whisper model is in \u201c" + modelsFolder.string() + "\u201d.";
}

platform::Tasks::Handle ProcessingPipeline::processRecording(RecordingRequest request) {
  // The run keeps its own copy of the pipeline, so the caller may let go of this object at once.
  return env_.tasks.run([self = std::make_shared<ProcessingPipeline>(*this), request = std::move(request)](
                            std::stop_token stop) { self->runRecording(request, stop); });
}

platform::Tasks::Handle ProcessingPipeline::processAudioOnly(AudioOnlyRequest request) {
  return env_.tasks.run([self = std::make_shared<ProcessingPipeline>(*this), request = std::move(request)](
                            std::stop_token stop) { self->runAudioOnly(request, stop); });
}

namespace {

// The stages of a full run, in order; each returns only by finishing the run or throwing.
class RecordingRoad {
 public:
  RecordingRoad(ProcessingPipeline::Environment& env, ProcessingPipeline::Run& run) : env_(env), run_(run) {}

  void beginAndLink(const ProcessingPipeline::RecordingRequest& request);
  void commonStages(const ProcessingPipeline::RecordingRequest& request);
  void byMode();
  void fail(const Error& error);

 private:
  bool isSilentChecked();
  void convert();
  void endWithoutTranscript();
  void audioRecap(const std::string& apiKey);
  void transcription();
  void keptTranscript();
  // The recap of the session's transcript: of this run's `result` when it made one, else of the
  // file as it stands.
  void recapOfTranscript(AIProvider provider, const fs::path& transcriptFile,
                         const WhisperTranscriptionResult* result,
                         const std::optional<VoiceDiarizationFile>& diarization,
                         const std::optional<SpeakerAttributionContext>& attribution);
  std::string writeTranscript(const WhisperTranscriptionResult& result, const std::string& modelId,
                              const std::optional<VoiceDiarizationFile>& diarization,
                              const std::string& status);
  void completion();
  std::optional<SessionContext> mergedContext() const {
    return SessionPeopleService::mergedSessionContext(run_.folder,
                                                      LinkedCalendarEvent::sessionContext(run_.linkedEvent));
  }
  AIProvider provider() const { return run_.selectedProvider(); }

  ProcessingPipeline::Environment& env_;
  ProcessingPipeline::Run& run_;
  bool silent_ = false;
  bool noSpeech_ = false;  // this run's transcription heard no speech
};

void RecordingRoad::beginAndLink(const ProcessingPipeline::RecordingRequest& request) {
  auto& run = run_;
  // Stage 1 is done by the caller (entry); 2: the incomplete-capture notice.
  if (request.captureNotice && !run.isDiscarded()) {
    run.appendWarning(*request.captureNotice);
    run.notify("Recording Incomplete", *request.captureNotice);
  }
  // 3: model missing. Its text stays in warning.txt and in the run's warnings, so a later warning
  // never hides why the recording was kept as audio only.
  run.checkDiscard();
  if (run.modelMissing) {
    run.appendWarning(*run.modelMissing);
    run.notify("Whisper Model Missing", run.modelMissingNotice);
  }
  // 4: calendar link.
  run.setStage("Linking calendar metadata");
  platform::TimePoint end = request.endedAt ? *request.endedAt
                                            : ProcessingPipeline::recordingEndDate(
                                                  request.recordedAt, request.duration, run.clock());
  const double positive = std::isfinite(request.duration) && request.duration > 0 ? request.duration : 0;
  const auto byDuration = request.recordedAt + std::chrono::duration_cast<platform::TimePoint::duration>(
                                                   std::chrono::duration<double>(positive));
  if (request.endedAt && byDuration > end) end = byDuration;
  std::optional<std::string> meetingURL = request.meetingURL;
  if (!meetingURL || meetingURL->empty()) meetingURL = env_.callWindow->meetingURL(run.folder);
  run.matchCalendar(end, meetingURL, request.calendarHint);
  if (run.match.isAmbiguous()) {
    const bool pending = run.effectiveMode == ProcessingMode::hybrid;
    CalendarMatchDisambiguation record;
    record.provider = AIProviders::rawValue(provider());
    if (pending) {
      run.diagnostics.reason = "ambiguous_pending_semantic_resolution";
      record.status = "pending_hybrid_resolution";
      record.reason =
          "Multiple calendar events matched this recording; Murmelvane will resolve the event from the local "
          "transcript before generating the recap.";
    } else {
      run.diagnostics.reason = "ambiguous_unresolved_requires_transcript";
      record.status = "skipped_requires_hybrid_transcript";
      record.reason =
          "Multiple calendar events matched this recording, but this processing mode does not create a "
          "transcript "
          "before calendar context is used.";
    }
    run.diagnostics.disambiguation = record;
    std::cout << "📅 Calendar match ambiguous; "
              << (pending ? "will resolve after transcription" : "using no calendar event context")
              << std::endl;
    if (!pending) {
      run.appendWarning(
          "Calendar match was ambiguous, so " + title(run.effectiveMode) +
          " used no calendar context. Use Transcript + Recap to resolve ambiguous meetings with AI.");
    }
  } else if (run.match.event) {
    const auto& reason = run.diagnostics.reason;
    const std::string method = reason == "matched_meeting_url"  ? std::string(LinkedCalendarEvent::meetingURL)
                               : reason == "matched_alert_hint" ? std::string(LinkedCalendarEvent::alert)
                                                                : std::string(LinkedCalendarEvent::automatic);
    if (env_.linkedEvent) run.linkedEvent = env_.linkedEvent(*run.match.event, method);
    if (run.linkedEvent) {
      std::cout << "📅 Linked recording to calendar event: " << run.linkedEvent->title << " (" << method << ")"
                << std::endl;
    }
  }
}

void RecordingRoad::commonStages(const ProcessingPipeline::RecordingRequest& request) {
  auto& run = run_;
  // 5: first checkpoint.
  run.setStage("Saving metadata checkpoint");
  run.writeMetadata(run.audioFile);
  env_.speakers->prepareSpeakerAttribution(run.folder, run.linkedEvent);
  // 6: audible check.
  silent_ = isSilentChecked();
  run.checkDiscard();
  // 7: conversion.
  convert();
  // 8: second checkpoint.
  const bool local =
      run.effectiveMode == ProcessingMode::whisper || run.effectiveMode == ProcessingMode::hybrid;
  std::error_code ec;
  run.transcriptionAudio = local && fs::exists(request.audioURL, ec) ? request.audioURL : run.audioFile;
  run.writeMetadata(run.audioFile);
  run.sessionContext = mergedContext();
}

bool RecordingRoad::isSilentChecked() {
  if (run_.effectiveMode == ProcessingMode::recordOnly) return false;
  run_.setStage("Checking the recording for audio");
  return RecordingChecks::recordingHasNoAudibleAudio(run_.audioFile);
}

void RecordingRoad::convert() {
  run_.setStage("Converting audio to M4A");
  run_.convertKeepingWAVOnFailure(run_.effectiveMode == ProcessingMode::gemini ||
                                  run_.effectiveMode == ProcessingMode::recordOnly);
  run_.checkDiscard();
}

void RecordingRoad::byMode() {
  auto& run = run_;
  switch (run.effectiveMode) {
    case ProcessingMode::recordOnly:
      run.writeMetadata(run.audioFile);
      endWithoutTranscript();
      return;
    case ProcessingMode::whisper:
    case ProcessingMode::hybrid:
      if (run.othersTranscript) {
        keptTranscript();
        return;
      }
      if (silent_) {
        run.appendWarning(run.effectiveMode == ProcessingMode::whisper
                              ? "Transcription skipped: the recording contains no audible audio."
                              : "Transcription and recap skipped: the recording contains no audible audio.");
        run.writeMetadata(run.audioFile);
        RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);
        endWithoutTranscript();
        return;
      }
      transcription();
      return;
    case ProcessingMode::gemini: {
      if (silent_) {
        run.appendWarning("Recap skipped: the recording contains no audible audio.");
        run.writeMetadata(run.audioFile);
        endWithoutTranscript();
        return;
      }
      const auto key = env_.validatedGeminiAPIKey
                           ? MainThread::call<std::optional<std::string>>(run.stop, env_.validatedGeminiAPIKey)
                                 .value_or(std::nullopt)
                           : std::nullopt;
      const auto selectedProvider = provider();
      if (key && !key->empty() && selectedProvider == AIProvider::gemini) {
        audioRecap(*key);
        return;
      }
      // A key that is stored but was refused, or could not be checked (no network), is not a missing key.
      const auto trouble =
          selectedProvider == AIProvider::gemini && env_.storedGeminiKeyTrouble
              ? MainThread::call<std::optional<StoredGeminiKeyTrouble>>(run.stop, env_.storedGeminiKeyTrouble)
                    .value_or(std::nullopt)
              : std::nullopt;
      const auto text = trouble ? ProcessingNotices::audioRecapKeyTroubleMessage(*trouble)
                                   : ProcessingNotices::audioRecapUnavailableMessage(
                                         selectedProvider, selectedProvider != AIProvider::gemini ||
                                                               AgentSearch::anyAgentInstalled(
                                                                   platform::Process::currentEnvironment(),
                                                                   platform::Paths::home()));
      run.appendWarning(text);
      run.notify("Saved as Audio Only", text);
      coordinatorLog().error("Audio Recap could not run: " + text);
      run.writeMetadata(run.audioFile);
      endWithoutTranscript();
      return;
    }
  }
}

void RecordingRoad::endWithoutTranscript() {
  completion();
}

void RecordingRoad::audioRecap(const std::string& apiKey) {
  auto& run = run_;
  run.setStage("Processing audio with Gemini",
               env_.estimatedProcessingTime
                   ? env_.estimatedProcessingTime(ProcessingMode::gemini, run.duration)
                   : std::nullopt);
  run.sessionContext = mergedContext();
  auto recap = env_.recap->generateAudioRecap(run.audioFile, apiKey, run.sessionContext, run.stop);
  run.checkDiscard();
  run.setStage("Saving recap.md");
  const auto integrity = env_.recap->captureIntegrity(run.folder, run.captureNotice);
  std::string text = recap.summary;
  if (!integrity.isComplete && integrity.withNotice) text = integrity.withNotice(text, "recap");
  run.document = env_.recap->saveRecap(text, run.audioFile, run.sessionContext);
  run.usage = recap.usage;
  if (recap.warning) run.appendWarning(*recap.warning);
  run.contextRevision =
      run.sessionContext ? std::optional<std::int64_t>(run.sessionContext->revision) : std::nullopt;
  run.writeMetadata(run.audioFile, std::nullopt, true);
  completion();
}

std::string RecordingRoad::writeTranscript(const WhisperTranscriptionResult& result,
                                           const std::string& modelId,
                                           const std::optional<VoiceDiarizationFile>& diarization,
                                           const std::string& status) {
  auto& run = run_;
  const auto attribution = env_.speakers->attributionContext(run.audioFile, run.linkedEvent, diarization);
  std::string text = TranscriptMarkdown::applicationDocument(result, run.folder.filename().string(),
                                                             WhisperModelVariant::displayNameFor(modelId),
                                                             attribution, run.clock().now());
  const auto integrity = env_.recap->captureIntegrity(run.folder, run.captureNotice);
  if (!integrity.isComplete && integrity.withNotice) text = integrity.withNotice(text, "transcript");
  run.setStage(status);
  run.requireSessionFolder();
  platform::AtomicFile::write(run.audioFile.parent_path() / SessionFileNames::transcript, text);
  return text;
}

void RecordingRoad::transcription() {
  auto& run = run_;
  if (!env_.transcriber) throw ProcessingPipelineError(ProcessingPipelineError::noTranscriber);
  auto& transcriber = *env_.transcriber;
  const bool hybrid = run.effectiveMode == ProcessingMode::hybrid;
  const std::string modelId = transcriber.resolvedModelId();
  const std::string language = env_.preferences->stringValue(PreferenceKeys::whisperLanguage).value_or("auto");
  const std::optional<AIProvider> recapProvider =
      hybrid ? std::optional<AIProvider>(provider()) : std::nullopt;
  if (transcriber.loadedModelId() != modelId) {
    run.setStage("Loading Whisper model");
    transcriber.loadModel(modelId, run.stop);
    run.checkDiscard();
  }
  run.setStage("Transcribing with Whisper",
               env_.transcriptionEstimate ? env_.transcriptionEstimate(run.effectiveMode, modelId, language,
                                                                       recapProvider, run.duration)
                                          : std::nullopt);

  // Prompt material: the meeting's participants and title.
  const auto context = mergedContext();
  std::vector<std::string> participants;
  std::optional<std::string> meetingTitle;
  if (context) {
    for (const auto& participant : context->participants) participants.push_back(participant.displayValue());
    meetingTitle = context->title;
  } else if (run.linkedEvent) {
    meetingTitle = run.linkedEvent->title;
  }

  // The two capture channels apart when the session's activity allows it, else the mix.
  WhisperTranscriptionResult result;
  std::optional<std::vector<float>> remoteTrack;
  std::optional<platform::StereoChannelSidecar::Tracks> tracks;
  if (env_.preferences->boolValue(PreferenceKeys::audioChannelActivityEnabled).value_or(true)) {
    tracks = platform::StereoChannelSidecar::loadSeparatedTracks(StereoSidecarFiles::path(run.folder),
                                                                 run.transcriptionAudio);
  }
  std::optional<double> gated;
  if (tracks) gated = env_.speakers->gateLocalTrack(run.folder, tracks->local, tracks->sampleRate);
  if (tracks && gated) {
    const double seconds =
        tracks->sampleRate < 1
            ? 0
            : static_cast<double>(std::max(tracks->local.size(), tracks->remote.size())) / tracks->sampleRate;
    std::cout << "🎛️ Using separated stereo tracks for Whisper (duration=" << format("%.1f", seconds)
              << "s, gatedRemoteOnLocal=" << format("%.1f", *gated) << "s)" << std::endl;
    remoteTrack = tracks->remote;
    result = transcriber.transcribeSeparatedChannels(std::move(tracks->local), std::move(tracks->remote),
                                                     language, participants, meetingTitle, run.stop);
  } else {
    WhisperTranscription::Request request;
    request.audioPath = run.transcriptionAudio;
    request.language = language;
    request.wordTimestamps = true;
    request.sessionParticipants = participants;
    request.meetingTitle = meetingTitle;
    result = transcriber.transcribe(request, run.stop);
  }
  tracks.reset();
  run.checkDiscard();
  noSpeech_ = !result.holdsSpeech();

  SessionMetadata::WhisperMetadata whisper;
  whisper.model = modelId;
  whisper.language = result.language;
  whisper.requestedLanguage = result.requestedLanguage;
  whisper.detectedLanguage = result.detectedLanguage;
  std::map<std::string, std::int64_t> detected;
  for (const auto& [code, count] : result.detectedLanguages) detected[code] = count;
  whisper.detectedLanguages = detected;
  whisper.processingTimeSeconds = result.processingTimeSeconds;
  run.whisper = whisper;

  if (result.failedChunks >= 1) {
    run.appendWarning(
        "Whisper could not decode " + std::to_string(result.failedChunks) +
        " audio chunk(s) after retry; part of the recording may be missing from the transcript.");
  }

  if (hybrid && run.match.isAmbiguous()) {
    run.setStage("Resolving calendar match");
    const auto noLabels = env_.speakers->attributionContext(run.audioFile, std::nullopt, std::nullopt);
    const auto cues = TranscriptMarkdown::recapInputCues(result, 700, noLabels, 12);
    const auto chosenProvider = *recapProvider;
    const auto outcome = CalendarMatchResolution::resolve(
        run.match, chosenProvider,
        ProcessingNotices::calendarDisambiguationModel(chosenProvider, *env_.preferences),
        env_.disambiguateCalendarMatch
            ? CalendarMatchResolution::Ask([&](const std::vector<CalendarEvent>& candidates) {
                return env_.disambiguateCalendarMatch(cues, candidates, chosenProvider, run.folder, run.stop);
              })
            : CalendarMatchResolution::Ask(),
        [&](const CalendarEvent& event, const std::string& method) {
          if (env_.linkedEvent) return env_.linkedEvent(event, method);
          throw Error("MurmelvaneCalendarMatch", 3, "The calendar cannot link events.");
        });
    run.diagnostics = outcome.diagnostics;
    run.linkedEvent = outcome.linkedEvent;
    if (outcome.warning) run.appendWarning(*outcome.warning);
    if (outcome.linkedEvent) {
      try {
        SessionPeopleService::storeContext(outcome.linkedEvent->sessionContext(), run.folder);
      } catch (const std::exception& error) {
        coordinatorLog().error(std::string("Could not store the resolved event's context: ") + error.what());
      }
      env_.speakers->prepareSpeakerAttribution(run.folder, run.linkedEvent);
    }
    run.checkDiscard();
  }

  writeTranscript(result, modelId, std::nullopt, "Saving transcript.md");
  const fs::path transcriptFile = run.audioFile.parent_path() / SessionFileNames::transcript;
  if (!hybrid) {
    run.document = transcriptFile;
    run.writeMetadata(run.audioFile);
  }

  SpeakerAttributionStage::RemoteSpeakersRequest speakersRequest;
  speakersRequest.audioFile = run.transcriptionAudio;
  speakersRequest.sessionFolder = run.folder;
  speakersRequest.linkedEvent = run.linkedEvent;
  speakersRequest.remoteTrack = std::move(remoteTrack);
  speakersRequest.durationSeconds = run.duration;
  speakersRequest.showStage = [&run](const std::string& text) { run.setStage(text); };
  speakersRequest.stop = run.stop;
  const auto diarization = env_.speakers->identifyRemoteSpeakers(speakersRequest);
  speakersRequest.remoteTrack.reset();

  auto attribution = env_.speakers->attributionContext(run.audioFile, run.linkedEvent, std::nullopt);
  if (diarization) {
    run.checkDiscard();
    writeTranscript(result, modelId, diarization, "Updating transcript.md");
    attribution = env_.speakers->attributionContext(run.audioFile, run.linkedEvent, diarization);
  }
  env_.speakers->recordAttributionSummary(result, run.folder, run.linkedEvent, attribution);

  if (hybrid) {
    run.document = transcriptFile;
    try {
      recapOfTranscript(*recapProvider, transcriptFile, &result, diarization, attribution);
    } catch (...) {
      // A failing exit before the run's metadata takes the transcription's WAV with it.
      RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);
      throw;
    }
  }
  RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);
  completion();
}

void RecordingRoad::recapOfTranscript(AIProvider recapProvider, const fs::path& transcriptFile,
                                      const WhisperTranscriptionResult* result,
                                      const std::optional<VoiceDiarizationFile>& diarization,
                                      const std::optional<SpeakerAttributionContext>& attribution) {
  auto& run = run_;
  RecapAndDelivery::TranscriptHandOver handOver;
  handOver.sessionPath = run.sessionPath;
  handOver.audioFile = run.audioFile;
  handOver.transcriptFile = transcriptFile;
  handOver.result = result;
  handOver.diarization = diarization;
  handOver.attribution = attribution;
  handOver.linkedEvent = run.linkedEvent;
  handOver.diagnostics = run.diagnostics;
  handOver.sessionContext = mergedContext();
  handOver.earlierContextRevision =
      run.sessionContext ? std::optional<std::int64_t>(run.sessionContext->revision) : std::nullopt;
  handOver.warnings = run.warnings;
  handOver.captureNotice = run.captureNotice;
  handOver.provider = recapProvider;
  handOver.wholeEstimate = run.wholeEstimate;
  handOver.hooks = run.hooks();
  handOver.writeCheckpoint = [&run](const std::optional<AIUsageMetadata>& usage,
                                    std::optional<std::int64_t> revision) {
    run.usage = usage;
    run.contextRevision = revision;
    run.writeMetadata(run.audioFile, std::nullopt, true);
  };
  auto recap = env_.recap->recapFromTranscript(handOver, run.stop);
  if (recap.recapFile) run.document = recap.recapFile;
  run.usage = recap.usage;
  run.contextRevision = recap.contextRevision;
  run.recapFailed = recap.recapFailed;
  for (const auto& warning : recap.warnings) run.appendWarning(warning);
}

// The session's transcript came from another program while the run waited: a transcript run ends
// with it as it is, and a recap run goes on to the recap of that transcript.
void RecordingRoad::keptTranscript() {
  auto& run = run_;
  run.document = *run.othersTranscript;
  RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);
  if (run.effectiveMode != ProcessingMode::hybrid) {
    run.writeMetadata(run.audioFile);
    completion();
    return;
  }
  recapOfTranscript(provider(), *run.othersTranscript, nullptr, std::nullopt,
                    env_.speakers->attributionContext(run.audioFile, run.linkedEvent, std::nullopt));
  completion();
}

void RecordingRoad::completion() {
  auto& run = run_;
  run.checkDiscard();
  const auto integrity = env_.recap->captureIntegrity(run.audioFile.parent_path(), run.captureNotice);
  std::string newTitle;
  // A title the user gave the session is theirs: neither the AI nor the cut recording's name
  // replaces it.
  const auto userTitle = SessionTitle::userTitle(run.folder);
  if (userTitle) newTitle = SessionTitle::sanitizedTitle(*userTitle);
  if (integrity.isComplete) {
    if (!userTitle) {
      // A person who chose Local Transcript was told nothing of the meeting leaves the machine: no
      // provider is asked for its title, kept as audio only for a missing model or not.
      const bool local =
          run.selectedMode == ProcessingMode::whisper || run.effectiveMode == ProcessingMode::whisper;
      const auto source = SessionNaming::titleSourceText(run.folder);
      newTitle = local ? SessionNaming::titleWithoutAI(source, run.linkedEvent)
                       : env_.recap->generateMeetingTitle(source, run.linkedEvent, run.folder, run.hooks(),
                                                          run.stop);
    }
    run.checkDiscard();
  } else {
    if (!userTitle) newTitle = SessionNaming::partialRecordingTitle(run.linkedEvent);
    // Appended before the renaming, so the entry moves with the folder.
    if (env_.captureEvents) {
      env_.captureEvents(run.folder, "processing",
                         "Named without AI and kept from storage cleanup because the capture was incomplete.",
                         {});
    }
    run.checkDiscard();
  }

  run.setStage("Renaming files");
  const std::string oldName = run.folder.filename().string();
  const fs::path newFolder =
      SessionTitle::applyTitle(newTitle, run.folder, run.recordedAt, run.hold ? &*run.hold : nullptr);
  if (newFolder != run.folder) {
    if (env_.observer.folderRenamed) {
      MainThread::post(
          [observer = env_.observer.folderRenamed, key = run.sessionPath,
           folder = fs::path(ProcessingPipeline::standardizedPath(newFolder))] { observer(key, folder); });
    }
    const auto audioKind =
        SessionFileNaming::matches(run.audioFile.filename().string(), SessionFileKind::recordingWAV)
            ? SessionFileKind::recordingWAV
            : SessionFileKind::recordingM4A;
    if (auto audio = sessionFile(newFolder, audioKind)) run.audioFile = *audio;
    if (run.document) {
      const auto name = run.document->filename().string();
      const auto kind = SessionFileNaming::matches(name, SessionFileKind::summary)
                            ? SessionFileKind::summary
                            : SessionFileKind::transcript;
      run.document = sessionFile(newFolder, kind);
    }
    run.folder = newFolder;
  }
  const bool hasRecap =
      run.document && SessionFileNaming::matches(run.document->filename().string(), SessionFileKind::summary);
  if (!run.linkedEvent && hasRecap) SessionNaming::rewriteTitleHeading(*run.document, oldName, newTitle);

  run.setStage("Saving final metadata");
  if (!run.contextRevision && run.sessionContext) run.contextRevision = run.sessionContext->revision;
  run.writeMetadata(run.audioFile, run.elapsedSeconds(), true);
  SessionOutcomeFiles::markEarlierProblemFilesProcessed(run.folder, run.clock());

  run.checkDiscard();
  if (hasRecap) {
    env_.recap->deliver({run.sessionPath, run.folder, *run.document, run.captureNotice, run.hooks()},
                        run.stop);
    run.checkDiscard();
  }
  run.setStage("Finishing");
  StereoSidecarFiles::remove(run.folder);
  RecapAndDelivery::FinishedRun finished{run.sessionPath, run.audioFile,     run.document,    run.warnings,
                                         run.linkedEvent, run.effectiveMode, run.recapFailed, silent_,
                                         noSpeech_};
  env_.recap->finish(finished);
  run.publishEnd({run.sessionPath, run.audioFile, run.document, run.warnings, std::nullopt, false});
}

void RecordingRoad::fail(const Error& error) {
  auto& run = run_;
  if (run.endIfRefused(error) || run.endIfDiscarded()) return;
  if (run.endIfStopped(error)) {
    RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);
    return;
  }
  SessionOutcomeFiles::writeErrorFile(run.audioFile, error, run.clock());
  // The reason names the stage that failed, so the provisional transcript and the notice say where.
  const std::string reason =
      (run.stage.empty() ? std::string("Processing") : run.stage) + " failed: " + error.description();
  const auto fallback = env_.recap->saveFallbackTranscriptFromLiveBackup(run.audioFile, reason);
  auto transcriptFile = sessionFile(run.audioFile.parent_path(), SessionFileKind::transcript);
  if (!transcriptFile) transcriptFile = fallback;
  // The result tells what of the session's text survived the failure.
  std::optional<std::string> resultWarning = run.warnings;
  if (fallback) {
    resultWarning = "Saved transcript.md from live transcript backup";
  } else if (transcriptFile) {
    resultWarning = "Transcript was saved before later processing failed";
  }
  // The WAV kept only for transcription goes; the two-channel sidecar stays for a later attempt.
  RecordingChecks::removeTemporaryWAV(run.transcriptionAudio, run.audioFile);

  // The figures are read where the recording is: a folder moved away keeps it whole at its new place,
  // and the run's own work files there are taken away, as nothing of the run goes on in it.
  const auto moved = run.movedFolder();
  if (moved) SessionLeftovers::removeWorkFiles(*moved);
  const fs::path measured = moved ? *moved / run.audioFile.filename() : run.audioFile;
  std::error_code ec;
  const auto size = fs::file_size(measured, ec);
  const std::string sizeText = format("%.1f", ec ? 0.0 : static_cast<double>(size) / 1'048'576.0);
  // Said as the tool says sizes and lengths: a short recording is neither "0.0 MB" nor "0 min".
  const std::string measures =
      platform::Measures::fileSizeOfBytes(ec ? 0 : size) + ", " + platform::Measures::duration(run.duration);
  const std::string seconds = std::isfinite(run.duration)
                                  ? std::to_string(static_cast<long long>(std::llround(run.duration)))
                                  : "unknown";
  if (env_.diagnostics)
    env_.diagnostics("processing", "processing_error", "error",
                   {{"mode", rawValue(run.effectiveMode)},
                    {"errorDomain", error.domain()},
                    {"errorCode", std::to_string(error.code())},
                    {"durationSec", seconds},
                    {"fileSizeMB", sizeText}});
  coordinatorLog().error("Processing failed for " + run.audioFile.filename().string() + ": " +
                         error.description() + " (" + measures + ")");
  run.publishEnd({run.sessionPath, run.audioFile, transcriptFile, resultWarning, reason, false});
  // The alert tells the size and length of what failed; its text names the stage, as the result does.
  run.presentErrorAlert("Processing Failed (" + measures + ")",
                        Error(error.domain(), error.code(), reason, error.underlyingShared()));
}

}  // namespace

void ProcessingPipeline::runRecording(const RecordingRequest& request, std::stop_token stop) {
  Run run(env_, std::move(stop));
  run.captureNotice = request.captureNotice;
  RecordingRoad road(env_, run);
  try {
    run.enter(request.audioURL, request.recordedAt, request.duration, true);
    road.beginAndLink(request);
    road.commonStages(request);
    road.byMode();
  } catch (const Error& error) {
    road.fail(error);
  } catch (const std::exception& error) {
    road.fail(Error("ProcessingPipeline", 0, error.what()));
  }
}

}  // namespace murmelvane::app

namespace murmelvane::app {

void ProcessingPipeline::runAudioOnly(const AudioOnlyRequest& request, std::stop_token stop) {
  Run run(env_, std::move(stop));
  try {
    // 1: entry, without an estimate.
    run.enter(request.audioURL, request.recordedAt, request.duration, false);
    const auto provider = run.selectedProvider();
    // 2, 3: discard check and outcome notes. The model-missing text opens the run's warnings.
    run.checkDiscard();
    if (request.captureFailure) {
      SessionOutcomeFiles::writeErrorFile(request.audioURL, *request.captureFailure, run.clock());
      coordinatorLog().error(request.captureFailure->description());
      run.warnings = run.modelMissing;
    } else if (run.modelMissing) {
      run.appendWarning(*run.modelMissing);
      run.notify("Whisper Model Missing", run.modelMissingNotice);
    }
    // 4: calendar link, without a meeting link or hint.
    run.setStage("Linking calendar metadata");
    run.matchCalendar(recordingEndDate(request.recordedAt, request.duration, run.clock()), std::nullopt,
                      std::nullopt);
    if (run.match.isAmbiguous()) {
      run.diagnostics.reason = "ambiguous_unresolved_requires_transcript";
      CalendarMatchDisambiguation record;
      record.provider = AIProviders::rawValue(provider);
      record.status = "skipped_no_transcript_resolution";
      record.reason =
          "Multiple calendar events matched this recording, but this session was saved without a "
          "transcript-backed "
          "recap step.";
      run.diagnostics.disambiguation = record;
      run.appendWarning("Calendar match was ambiguous, so this audio-only session used no calendar context.");
      std::cout << "📅 Calendar match ambiguous; saved without calendar event context" << std::endl;
    } else if (run.match.event && env_.linkedEvent) {
      run.linkedEvent = env_.linkedEvent(*run.match.event, std::string(LinkedCalendarEvent::automatic));
    }
    // 5: checkpoint.
    run.setStage("Saving metadata checkpoint");
    run.writeMetadata(run.audioFile);
    // 6: conversion, unless the capture failed; a failure adds its warning to the others.
    run.setStage("Converting audio to M4A");
    if (!request.captureFailure) run.convertKeepingWAVOnFailure(true);
    // 7: closing.
    StereoSidecarFiles::remove(run.folder);
    run.checkDiscard();
    run.writeMetadata(run.audioFile);
    SessionOutcomeFiles::writeProcessingCompleteMarker(run.folder, run.audioFile, std::nullopt,
                                                       run.effectiveMode, run.clock());
    run.writeMetadata(run.audioFile, run.elapsedSeconds());
    run.checkDiscard();
    // 8: result.
    const std::optional<std::string> failure =
        request.captureFailure ? std::optional<std::string>(request.captureFailure->description())
                               : std::nullopt;
    if (request.captureFailure) {
      run.notify("Recording Failed: No Audio Captured",
                 ProcessingNotices::completionNotificationBody(*failure, run.audioFile, run.linkedEvent,
                                                               env_.dataDirectory()));
    } else {
      run.postMeetingReady("Recording Saved",
                           ProcessingNotices::completionNotificationBody(
                               "Too short for transcription (" + format("%.1f", request.duration) + "s)",
                               run.audioFile, run.linkedEvent, env_.dataDirectory()));
    }
    run.publishEnd({run.sessionPath, run.audioFile, std::nullopt, run.warnings, failure, false});
  } catch (const Error& error) {
    if (run.endIfRefused(error) || run.endIfDiscarded() || run.endIfStopped(error)) return;
    SessionOutcomeFiles::writeErrorFile(request.audioURL, error, run.clock());
    run.notify("Processing Failed", error.description());
    run.publishEnd(
        {run.sessionPath, request.audioURL, std::nullopt, std::nullopt, error.description(), false});
  }
}

}  // namespace murmelvane::app
