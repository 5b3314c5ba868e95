// Processing: runs, activities, estimates and the last result.
#include "app/coordinator/ProcessingActivities.h"

#include <QDateTime>
#include <algorithm>
#include <stdexcept>

#include "app/ai/AISummaryService.h"
#include "app/people/SessionPeopleService.h"
#include "app/pipeline/CoordinatorLog.h"
#include "app/pipeline/ProcessingNotices.h"
#include "app/transcription/ProcessingEstimates.h"
#include "app/transcription/WhisperServiceModel.h"
#include "core/preferences/PreferenceKeys.h"
#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::app {

namespace fs = std::filesystem;

namespace {

std::string folderKey(const fs::path& audioFile) {
  return ProcessingPipeline::standardizedPath(audioFile.parent_path());
}

QVariant date(const std::optional<platform::TimePoint>& value) {
  if (!value) return {};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(value->time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QVariantMap activityMap(const ProcessingActivity& activity) {
  QVariantMap map;
  map["id"] = QString::fromStdString(activity.id);
  map["title"] = QString::fromStdString(activity.title);
  map["statusText"] = QString::fromStdString(activity.statusText);
  map["startedAt"] = date(activity.startedAt);
  map["stageStartedAt"] = date(activity.stageStartedAt);
  if (activity.estimatedTotalSeconds) map["estimatedTotalSeconds"] = *activity.estimatedTotalSeconds;
  map["estimateSampleCount"] = static_cast<qlonglong>(activity.estimateSampleCount);
  return map;
}

}  // namespace

ProcessingActivities::ProcessingActivities(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
  if (!env_.preferences || !env_.discardTracker || !env_.selectedAIProvider || !env_.isProviderConfigured ||
      !env_.validatedGeminiAPIKey || !env_.moveDiscardedSessionToTrash)
    throw std::invalid_argument("ProcessingActivities needs preferences, the discards and the key");
  if (!env_.clock) env_.clock = &platform::Clock::system();
}

ProcessingActivities::~ProcessingActivities() {
  stopAll();
}

void ProcessingActivities::stopAll() {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::stopAll");
  lifeline_.end();
  for (auto& [key, task] : processingTasks_) task.requestStop();
}

std::vector<std::string> ProcessingActivities::unfinishedRuns() const {
  std::vector<std::string> running;
  for (const auto& [key, task] : processingTasks_) {
    if (!task.isFinished()) running.push_back(key);
  }
  return running;
}

// --- runs ------------------------------------------------------------------------------------------

bool ProcessingActivities::beginPostProcessing(const fs::path& audioFile) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::beginPostProcessing");
  const std::string key = folderKey(audioFile);
  auto& tracker = *env_.discardTracker;
  if (tracker.isDiscarded(key)) {
    coordinatorLog().info("Skipping processing of a discarded session: " + key);
    return false;
  }
  if (processingSessionFolders_.count(key)) {
    coordinatorLog().info("Processing already running for " + key);
    return false;
  }
  processingSessionFolders_.insert(key);
  tracker.processingFolders[key] = key;
  return true;
}

void ProcessingActivities::endPostProcessing(const fs::path& audioFile) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::endPostProcessing");
  const std::string key = folderKey(audioFile);
  auto& tracker = *env_.discardTracker;
  processingSessionFolders_.erase(key);
  tracker.processingFolders.erase(key);
  tracker.dropRunDiscardFlag(key);
  if (tracker.isDiscarded(key)) env_.moveDiscardedSessionToTrash(audioFile.parent_path());
}

void ProcessingActivities::handOff(const fs::path& audioFile, ProcessingPipeline::RecordingRequest request) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::handOff");
  startPipelineRun(audioFile, [request = std::move(request)](ProcessingPipeline& pipeline) {
    return pipeline.processRecording(request);
  });
}

void ProcessingActivities::handOffAudioOnly(const fs::path& audioFile,
                                            ProcessingPipeline::AudioOnlyRequest request) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::handOffAudioOnly");
  startPipelineRun(audioFile, [request = std::move(request)](ProcessingPipeline& pipeline) {
    return pipeline.processAudioOnly(request);
  });
}

bool ProcessingActivities::startPipelineRun(const fs::path& audioFile,
                                            std::function<platform::Tasks::Handle(ProcessingPipeline&)> start,
                                            std::function<void()> ended) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::startPipelineRun");
  if (!beginPostProcessing(audioFile)) return false;
  const std::string key = folderKey(audioFile);
  if (ended) runEndWaiters_[key].push_back(std::move(ended));
  setBackgroundProcessingCount(backgroundProcessingCount_ + 1);
  if (!processingPowerActivity_ && env_.power)
    processingPowerActivity_ = env_.power->begin("Murmelvane is processing a recording");
  runAudioFiles_[key] = audioFile;
  ProcessingPipeline pipeline(pipelineEnvironment(key));
  // One task per session folder; a later one under the same key replaces the entry.
  processingTasks_[key] = start(pipeline);
  return true;
}

ProcessingPipeline::Environment ProcessingActivities::pipelineEnvironment(const std::string& key) {
  auto env = env_.pipeline;
  if (!env.preferences) env.preferences = env_.preferences;
  const platform::Lifeline::Ref alive = lifeline_.ref();
  auto here = [alive] { return alive.isAlive(); };
  env.selectedAIProvider = [this, here] { return here() ? env_.selectedAIProvider() : AIProvider::gemini; };
  env.validatedGeminiAPIKey = [this, here] {
    return here() ? env_.validatedGeminiAPIKey() : std::nullopt;
  };
  env.storedGeminiKeyTrouble = [this, here]() -> std::optional<StoredGeminiKeyTrouble> {
    return here() && env_.storedGeminiKeyTrouble ? env_.storedGeminiKeyTrouble() : std::nullopt;
  };
  env.discarded = env_.discardTracker->runDiscardFlag(key);
  env.cancelProcessingForDiscardedSession = [this, here](const std::string& path) {
    if (here()) cancelProcessing(path);
  };
  env.postUserNotification = [this, here](const std::string& title, const std::string& body) {
    if (here() && env_.notify) env_.notify(title, body);
  };
  env.presentErrorAlert = [this, here](const std::string& title, const Error& error) {
    if (here() && env_.presentErrorAlert) env_.presentErrorAlert(title, error);
  };
  using Estimate = std::optional<ProcessingStageEstimate>;
  if (!env.estimatedProcessingTime) {
    env.estimatedProcessingTime = [this, here](ProcessingMode mode, double seconds) {
      return platform::MainThread::call<Estimate>(
                 {}, [=, this]() -> Estimate { return here() ? estimatedProcessingTime(mode, seconds) : std::nullopt; })
          .value_or(std::nullopt);
    };
  }
  if (!env.transcriptionEstimate) {
    env.transcriptionEstimate = [this, here](ProcessingMode mode, const std::string& model,
                                             const std::string& language, std::optional<AIProvider> provider,
                                             double seconds) {
      return platform::MainThread::call<Estimate>({}, [=, this]() -> Estimate {
               return here() ? totalProcessingEstimate(mode, model, language, provider, seconds) : std::nullopt;
             })
          .value_or(std::nullopt);
    };
  }
  env.observer.stageChanged = [this, here](const ProcessingActivityUpdate& update) {
    if (here()) handleStageChanged(update);
  };
  env.observer.runEnded = [this, here](const ProcessingRunResult& result) {
    if (here()) handleRunEnded(result);
  };
  return env;
}

void ProcessingActivities::handleStageChanged(const ProcessingActivityUpdate& update) {
  const bool known =
      std::any_of(book_.activities.begin(), book_.activities.end(),
                  [&](const ProcessingActivity& activity) { return activity.id == update.sessionPath; });
  if (known) {
    updateProcessingStage(update.statusText, update.estimate, update.sessionPath);
  } else {
    beginProcessingActivity(update.statusText, update.estimate, update.sessionPath, update.title);
  }
}

void ProcessingActivities::handleRunEnded(const ProcessingRunResult& result) {
  const std::string key = result.sessionPath;
  processingTasks_.erase(key);
  fs::path handedOff = result.audioFile;
  if (const auto it = runAudioFiles_.find(key); it != runAudioFiles_.end()) {
    handedOff = it->second;
    runAudioFiles_.erase(it);
  }
  if (!result.discarded) {
    ProcessingResult outcome;
    outcome.audioURL = result.audioFile;
    outcome.summaryURL = result.documentFile;
    outcome.error = result.error;
    outcome.warning = result.warnings;
    outcome.timestamp = now();
    setLastResult(std::move(outcome));
  }
  setBackgroundProcessingCount(std::max(0, backgroundProcessingCount_ - 1));
  removeProcessingActivity(key);
  endPostProcessing(handedOff);
  endProcessingPowerActivityIfIdle();
  // Whoever waits for this run (the recovery sweep) goes on once its end is booked.
  if (const auto it = runEndWaiters_.find(key); it != runEndWaiters_.end()) {
    auto waiting = std::move(it->second);
    runEndWaiters_.erase(it);
    for (auto& work : waiting) work();
  }
  emit processingEnded(QString::fromStdString(result.audioFile.parent_path().string()));
}

bool ProcessingActivities::cancelProcessing(const std::string& sessionPath) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::cancelProcessing");
  const auto it = processingTasks_.find(sessionPath);
  if (it == processingTasks_.end()) return false;
  it->second.requestStop();
  return true;
}

// --- activities --------------------------------------------------------------------------------------

void ProcessingActivities::beginProcessingActivity(const std::string& statusText,
                                                   const std::optional<ProcessingStageEstimate>& estimate,
                                                   const std::optional<std::string>& sessionPath,
                                                   const std::optional<std::string>& title) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::beginProcessingActivity");
  book_.begin(statusText, estimate, sessionPath, title, env_.discardTracker->discardedKeys(), now());
  publish();
}

void ProcessingActivities::updateProcessingStage(const std::string& statusText,
                                                 const std::optional<ProcessingStageEstimate>& estimate,
                                                 const std::optional<std::string>& sessionPath) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::updateProcessingStage");
  book_.update(statusText, estimate, sessionPath, env_.discardTracker->discardedKeys(), now());
  publish();
}

void ProcessingActivities::removeProcessingActivity(const std::string& id) {
  platform::ThreadChecks::assertMainThread("ProcessingActivities::removeProcessingActivity");
  if (!book_.remove(id, backgroundProcessingCount_)) {
    clearProcessingStateIfIdle();
    return;
  }
  publish();
}

void ProcessingActivities::clearProcessingStateIfIdle() {
  if (backgroundProcessingCount_ > 0) return;
  book_.clear();
  // The next estimate reads the sessions again, the one just processed included.
  if (env_.estimates) env_.estimates->invalidate();
  publish();
}

void ProcessingActivities::endProcessingPowerActivityIfIdle() {
  if (backgroundProcessingCount_ > 0) return;
  processingPowerActivity_.reset();
}

void ProcessingActivities::publish() {
  const auto before = std::exchange(shown_, book_);
  list_.sync(book_.activities);
  if (before.latest() != book_.latest()) emit latestProcessingActivityChanged();
  if (before.statusText != book_.statusText) emit processingStatusTextChanged();
  if (before.startedAt != book_.startedAt) emit processingStartedAtChanged();
  if (before.estimatedTotalSeconds != book_.estimatedTotalSeconds) emit processingEstimatedTotalSecondsChanged();
  if (before.estimateSampleCount != book_.estimateSampleCount) emit processingEstimateSampleCountChanged();
}

void ProcessingActivities::setBackgroundProcessingCount(int count) {
  if (count == backgroundProcessingCount_) return;
  backgroundProcessingCount_ = count;
  emit backgroundProcessingCountChanged();
}

void ProcessingActivities::setLastResult(std::optional<ProcessingResult> result) {
  if (!result && !lastResult_) return;
  lastResult_ = std::move(result);
  emit lastResultChanged();
}

// --- estimates ---------------------------------------------------------------------------------------

std::optional<ProcessingStageEstimate> ProcessingActivities::combinedEstimate(
    const std::optional<ProcessingStageEstimate>& current,
    const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
    const std::string& sessionPath) const {
  return book_.combinedEstimate(current, remainingStages, sessionPath, now());
}

std::optional<ProcessingStageEstimate> ProcessingActivities::estimatedProcessingTime(
    ProcessingMode mode, double audioDurationSeconds) {
  if (!env_.estimates) return std::nullopt;
  auto& estimator = env_.estimates->estimator();
  const auto provider = env_.selectedAIProvider();
  const auto language = env_.preferences->stringValue(PreferenceKeys::whisperLanguage).value_or("auto");
  const std::optional<std::string> model =
      env_.whisper ? std::optional<std::string>(env_.whisper->resolvedModelId()) : std::nullopt;
  auto generic = [&] {
    return estimator.estimateTotal(rawValue(mode), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   audioDurationSeconds, std::nullopt, std::nullopt);
  };
  auto whisper = [&]() -> std::optional<ProcessingStageEstimate> {
    if (!model) return std::nullopt;
    return estimator.estimateWhisper(*model, language, audioDurationSeconds);
  };
  switch (mode) {
    case ProcessingMode::hybrid: {
      if (auto total = totalProcessingEstimate(mode, model, language, provider, audioDurationSeconds))
        return total;
      if (auto total = generic()) return total;
      std::vector<std::optional<ProcessingStageEstimate>> stages{whisper()};
      if (env_.isProviderConfigured(provider))
        stages.push_back(recapEstimate(provider, audioDurationSeconds, std::nullopt));
      return ProcessingNotices::sumStageEstimates(stages);
    }
    case ProcessingMode::whisper:
      if (auto total = estimator.estimateTotal(rawValue(mode), model, language, std::nullopt, std::nullopt,
                                               audioDurationSeconds, std::nullopt, std::nullopt))
        return total;
      if (auto total = generic()) return total;
      return ProcessingNotices::sumStageEstimates({whisper()});
    case ProcessingMode::gemini: {
      const bool geminiReady =
          provider == AIProvider::gemini && env_.isProviderConfigured(AIProvider::gemini);
      if (!geminiReady) return generic();
      if (auto total = totalProcessingEstimate(mode, std::nullopt, std::nullopt, AIProvider::gemini,
                                               audioDurationSeconds))
        return total;
      if (auto total = generic()) return total;
      return ProcessingNotices::sumStageEstimates({estimator.estimateGeminiAudio(
          providerSetup(AIProvider::gemini).model.value_or(""), audioDurationSeconds)});
    }
    case ProcessingMode::recordOnly:
      return generic();
  }
  return std::nullopt;
}

ProcessingActivities::ProviderSetup ProcessingActivities::providerSetup(std::optional<AIProvider> provider) const {
  ProviderSetup setup;
  if (!provider) return setup;
  const auto& preferences = *env_.preferences;
  switch (*provider) {
    case AIProvider::codex: {
      const auto settings = AISummaryService().resolveCodexSettings(
          preferences.stringValue(PreferenceKeys::codexModel), preferences.stringValue(PreferenceKeys::codexReasoningEffort),
          preferences.stringValue(PreferenceKeys::codexServiceTier));
      setup.model = settings.model;
      setup.reasoningEffort = settings.reasoningEffort;
      setup.serviceTier = settings.serviceTier;
      break;
    }
    case AIProvider::claude: {
      const auto [model, effort] = AISummaryService::resolveClaudeSettings(
          preferences.stringValue(PreferenceKeys::claudeModel), preferences.stringValue(PreferenceKeys::claudeEffort));
      setup.model = model;
      setup.reasoningEffort = effort;
      break;
    }
    case AIProvider::antigravity:
      setup.model = AISummaryService::resolveAntigravityModel(preferences.stringValue(PreferenceKeys::antigravityModel));
      break;
    case AIProvider::gemini:
    case AIProvider::openai: {
      const auto catalogue = AISummaryService().loadModelCatalog();
      setup.model = *provider == AIProvider::gemini ? catalogue.activeModelId : catalogue.activeOpenAIModelId;
      break;
    }
  }
  return setup;
}

std::optional<ProcessingStageEstimate> ProcessingActivities::totalProcessingEstimate(
    ProcessingMode mode, const std::optional<std::string>& whisperModel,
    const std::optional<std::string>& language, std::optional<AIProvider> provider,
    double audioDurationSeconds) const {
  if (!env_.estimates) return std::nullopt;
  const auto setup = providerSetup(provider);
  return env_.estimates->estimator().estimateTotal(
      rawValue(mode), whisperModel, language,
      provider ? std::optional<std::string>(AIProviders::rawValue(*provider)) : std::nullopt, setup.model,
      audioDurationSeconds, setup.reasoningEffort, setup.serviceTier);
}

std::optional<ProcessingStageEstimate> ProcessingActivities::recapEstimate(
    AIProvider provider, std::optional<double> audioDurationSeconds,
    std::optional<std::int64_t> transcriptLength) const {
  if (!env_.estimates) return std::nullopt;
  const auto setup = providerSetup(provider);
  auto& estimator = env_.estimates->estimator();
  const std::string name = AIProviders::rawValue(provider);
  const std::string model = setup.model.value_or("");
  if (transcriptLength) {
    return estimator.estimateTextSummary(name, model, setup.reasoningEffort, setup.serviceTier, "hybrid",
                                         *transcriptLength);
  }
  if (audioDurationSeconds) {
    return estimator.estimateTextSummaryByAudioDuration(name, model, setup.reasoningEffort, setup.serviceTier,
                                                        "hybrid", *audioDurationSeconds);
  }
  return std::nullopt;
}

std::optional<double> ProcessingActivities::recapRegenerationEstimate(const fs::path& sessionFolder) const {
  const auto provider = env_.selectedAIProvider();
  const auto previous = SessionPeopleService::previousRecapRun(sessionFolder);
  if (previous && ProcessingNotices::previousRecapRunMatchesSettings(*previous, provider, *env_.preferences))
    return previous->seconds;
  const auto recorded = SessionPeopleService::recordedDurationSeconds(sessionFolder);
  if (recorded) {
    if (const auto estimate = recapEstimate(provider, recorded, std::nullopt))
      return estimate->estimatedTotalSeconds;
  }
  if (previous) return previous->seconds;
  if (recorded) return std::max(0.045 * *recorded, 20.0);
  return std::nullopt;
}

// --- views -------------------------------------------------------------------------------------------

QVariantMap ProcessingActivities::latestProcessingActivityForView() const {
  const auto latest = book_.latest();
  return latest ? activityMap(*latest) : QVariantMap();
}

QString ProcessingActivities::processingStatusTextForView() const {
  return book_.statusText ? QString::fromStdString(*book_.statusText) : QString();
}

QVariant ProcessingActivities::processingStartedAtForView() const {
  return date(book_.startedAt);
}

QVariant ProcessingActivities::processingEstimatedTotalSecondsForView() const {
  return book_.estimatedTotalSeconds ? QVariant(*book_.estimatedTotalSeconds) : QVariant();
}

QVariantMap ProcessingActivities::lastResultForView() const {
  QVariantMap map;
  if (!lastResult_) return map;
  map["audioURL"] = QString::fromStdString(lastResult_->audioURL.string());
  if (lastResult_->summaryURL) map["summaryURL"] = QString::fromStdString(lastResult_->summaryURL->string());
  if (lastResult_->error) map["error"] = QString::fromStdString(*lastResult_->error);
  if (lastResult_->warning) map["warning"] = QString::fromStdString(*lastResult_->warning);
  map["timestamp"] = date(lastResult_->timestamp);
  return map;
}

}  // namespace murmelvane::app
