// Processing: the hand-off of a session to the pipeline (one run per session folder, never one of
// a discarded session), the running jobs with their stages as activities, the estimates of how long
// a job, a stage or a new recap takes, and the outcome of the last finished job, all published for
// the views, each with its own signal.
// Threading: a QObject of the main thread; the pipeline's runs report here through the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/ProcessingActivityBook.h"
#include "app/coordinator/ProcessingActivityListModel.h"
#include "app/coordinator/ports/CoordinatorPorts.h"
#include "app/pipeline/ProcessingPipeline.h"
#include "app/sessions/SessionDiscard.h"
#include "app/transcription/ProcessingMode.h"
#include "core/recap/AIProvider.h"
#include "platform/Clock.h"
#include "platform/Lifeline.h"
#include "platform/Preferences.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

class ProcessingEstimates;
class WhisperServiceModel;

class ProcessingActivities : public QObject {
  Q_OBJECT
  Q_PROPERTY(int backgroundProcessingCount READ backgroundProcessingCount NOTIFY
                 backgroundProcessingCountChanged)
  Q_PROPERTY(ProcessingActivityListModel* activities READ activities CONSTANT)
  Q_PROPERTY(QVariantMap latestProcessingActivity READ latestProcessingActivityForView NOTIFY
                 latestProcessingActivityChanged)
  Q_PROPERTY(QString processingStatusText READ processingStatusTextForView NOTIFY processingStatusTextChanged)
  Q_PROPERTY(QVariant processingStartedAt READ processingStartedAtForView NOTIFY processingStartedAtChanged)
  Q_PROPERTY(QVariant processingEstimatedTotalSeconds READ processingEstimatedTotalSecondsForView NOTIFY
                 processingEstimatedTotalSecondsChanged)
  Q_PROPERTY(int processingEstimateSampleCount READ processingEstimateSampleCountForView NOTIFY
                 processingEstimateSampleCountChanged)
  Q_PROPERTY(QVariantMap lastResult READ lastResultForView NOTIFY lastResultChanged)

 public:
  struct Environment {
    platform::Preferences* preferences = nullptr;  // required
    const platform::Clock* clock = &platform::Clock::system();
    WhisperServiceModel* whisper = nullptr;
    ProcessingEstimates* estimates = nullptr;
    PowerAssertionPort* power = nullptr;
    SessionDiscardTracker* discardTracker = nullptr;  // required; the coordinator's
    // The pipeline's own services; this fills in its parts (discards, notifications, estimates, the
    // provider, the observer).
    ProcessingPipeline::Environment pipeline;
    std::function<AIProvider()> selectedAIProvider;                       // required
    std::function<bool(AIProvider)> isProviderConfigured;                 // required
    std::function<std::optional<std::string>()> validatedGeminiAPIKey;    // required
    // Why a stored Gemini key cannot be used (refused or not checked); none when empty.
    std::function<std::optional<StoredGeminiKeyTrouble>()> storedGeminiKeyTrouble;
    std::function<void(const std::filesystem::path&)> moveDiscardedSessionToTrash;  // required
    std::function<void(const std::string& title, const std::string& body)> notify;
    // A failed run's error alert, shown after its end is booked.
    std::function<void(const std::string& title, const Error& error)> presentErrorAlert;
  };

  explicit ProcessingActivities(Environment environment, QObject* parent = nullptr);
  ~ProcessingActivities() override;

  // --- published state ---------------------------------------------------------------------------
  int backgroundProcessingCount() const { return backgroundProcessingCount_; }
  ProcessingActivityListModel* activities() { return &list_; }
  const ProcessingActivityBook& book() const { return book_; }
  std::optional<ProcessingActivity> latestProcessingActivity() const { return book_.latest(); }
  const std::optional<ProcessingResult>& lastResult() const { return lastResult_; }
  // A new recording clears the last outcome.
  void clearLastResult() { setLastResult(std::nullopt); }
  bool isProcessing(const std::string& sessionPath) const {
    return processingSessionFolders_.count(sessionPath) > 0;
  }
  const std::set<std::string>& processingSessionFolders() const { return processingSessionFolders_; }

  // --- runs --------------------------------------------------------------------------------------
  // The guard of every hand-off: false when the session is already being processed or was discarded.
  bool beginPostProcessing(const std::filesystem::path& audioFile);
  void endPostProcessing(const std::filesystem::path& audioFile);
  void handOff(const std::filesystem::path& audioFile, ProcessingPipeline::RecordingRequest request);
  void handOffAudioOnly(const std::filesystem::path& audioFile, ProcessingPipeline::AudioOnlyRequest request);
  // Whether the guard let the run start; `ended` runs on the main thread when it has ended.
  bool startPipelineRun(const std::filesystem::path& audioFile,
                        std::function<platform::Tasks::Handle(ProcessingPipeline&)> start,
                        std::function<void()> ended = {});
  // Cancels the processing task of one session (a discard); true when one was running.
  bool cancelProcessing(const std::string& sessionPath);
  // Asks every run to stop and drops their later reports (the application goes away).
  void stopAll();
  // The sessions whose runs have not returned yet (standardised paths), for the log of an end
  // that cannot wait for them.
  std::vector<std::string> unfinishedRuns() const;

  // --- activities --------------------------------------------------------------------------------
  void beginProcessingActivity(const std::string& statusText,
                               const std::optional<ProcessingStageEstimate>& estimate,
                               const std::optional<std::string>& sessionPath,
                               const std::optional<std::string>& title = std::nullopt);
  void updateProcessingStage(const std::string& statusText,
                             const std::optional<ProcessingStageEstimate>& estimate,
                             const std::optional<std::string>& sessionPath);
  void removeProcessingActivity(const std::string& id);

  // --- estimates ---------------------------------------------------------------------------------
  std::optional<ProcessingStageEstimate> combinedEstimate(
      const std::optional<ProcessingStageEstimate>& current,
      const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
      const std::string& sessionPath) const;
  std::optional<ProcessingStageEstimate> estimatedProcessingTime(ProcessingMode mode,
                                                                 double audioDurationSeconds);
  // The history's whole-job estimate with the provider's current model, effort and service tier.
  std::optional<ProcessingStageEstimate> totalProcessingEstimate(
      ProcessingMode mode, const std::optional<std::string>& whisperModel,
      const std::optional<std::string>& language, std::optional<AIProvider> provider,
      double audioDurationSeconds) const;
  // The recap step by transcript length, else by recorded duration.
  std::optional<ProcessingStageEstimate> recapEstimate(AIProvider provider,
                                                       std::optional<double> audioDurationSeconds,
                                                       std::optional<std::int64_t> transcriptLength) const;
  // Seconds a new recap of the session is expected to take.
  std::optional<double> recapRegenerationEstimate(const std::filesystem::path& sessionFolder) const;

 signals:
  void backgroundProcessingCountChanged();
  void latestProcessingActivityChanged();
  void processingStatusTextChanged();
  void processingStartedAtChanged();
  void processingEstimatedTotalSecondsChanged();
  void processingEstimateSampleCountChanged();
  void lastResultChanged();
  // A processing run ended, whichever way (done, failed, stopped or discarded), for the session in
  // this folder.
  void processingEnded(const QString& sessionFolder);

 private:
  struct ProviderSetup {
    std::optional<std::string> model, reasoningEffort, serviceTier;
  };
  ProviderSetup providerSetup(std::optional<AIProvider> provider) const;
  void clearProcessingStateIfIdle();
  void endProcessingPowerActivityIfIdle();
  void setBackgroundProcessingCount(int count);
  void setLastResult(std::optional<ProcessingResult> result);
  // Tells the views what changed in the book since they were last told.
  void publish();
  void handleRunEnded(const ProcessingRunResult& result);
  void handleStageChanged(const ProcessingActivityUpdate& update);
  // The run's environment for the job under `key`.
  ProcessingPipeline::Environment pipelineEnvironment(const std::string& key);
  platform::TimePoint now() const { return env_.clock->now(); }
  QVariantMap latestProcessingActivityForView() const;
  QString processingStatusTextForView() const;
  QVariant processingStartedAtForView() const;
  QVariant processingEstimatedTotalSecondsForView() const;
  int processingEstimateSampleCountForView() const { return static_cast<int>(book_.estimateSampleCount); }
  QVariantMap lastResultForView() const;

  Environment env_;
  int backgroundProcessingCount_ = 0;
  ProcessingActivityBook book_;
  ProcessingActivityBook shown_;  // what the views were last told
  ProcessingActivityListModel list_;
  std::optional<ProcessingResult> lastResult_;
  std::set<std::string> processingSessionFolders_;
  std::map<std::string, platform::Tasks::Handle> processingTasks_;
  std::map<std::string, std::filesystem::path> runAudioFiles_;  // run key → the audio file handed off
  std::map<std::string, std::vector<std::function<void()>>> runEndWaiters_;  // run key → told at its end
  std::shared_ptr<void> processingPowerActivity_;
  platform::Lifeline lifeline_;
};

}  // namespace murmelvane::app
