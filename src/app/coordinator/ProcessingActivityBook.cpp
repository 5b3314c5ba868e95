// The processing jobs the coordinator shows.
#include "app/coordinator/ProcessingActivityBook.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace murmelvane::app {

std::optional<ProcessingActivity> ProcessingActivityBook::latest() const {
  const ProcessingActivity* best = nullptr;
  for (const auto& activity : activities) {
    if (!best || activity.stageStartedAt > best->stageStartedAt) best = &activity;
  }
  if (!best) return std::nullopt;
  return *best;
}

ProcessingActivity* ProcessingActivityBook::find(const std::string& id) {
  const auto it = std::find_if(activities.begin(), activities.end(),
                               [&](const ProcessingActivity& activity) { return activity.id == id; });
  return it == activities.end() ? nullptr : &*it;
}

void ProcessingActivityBook::append(const std::string& id, const std::string& title, const std::string& text,
                                    const std::optional<ProcessingStageEstimate>& estimate,
                                    platform::TimePoint now) {
  ProcessingActivity activity;
  activity.id = id;
  activity.title = title.empty() ? std::filesystem::path(id).filename().string() : title;
  activity.statusText = text;
  activity.startedAt = now;
  activity.stageStartedAt = now;
  if (estimate) {
    activity.estimatedTotalSeconds = estimate->estimatedTotalSeconds;
    activity.estimateSampleCount = estimate->sampleCount;
  }
  activities.push_back(std::move(activity));
}

void ProcessingActivityBook::begin(const std::string& text,
                                   const std::optional<ProcessingStageEstimate>& estimate,
                                   const std::optional<std::string>& sessionPath,
                                   const std::optional<std::string>& title,
                                   const std::set<std::string>& discardedKeys, platform::TimePoint now) {
  startedAt = now;
  statusText = text;
  estimatedTotalSeconds = estimate ? std::optional<double>(estimate->estimatedTotalSeconds) : std::nullopt;
  estimateSampleCount = estimate ? estimate->sampleCount : 0;
  if (!sessionPath || discardedKeys.count(*sessionPath)) return;
  if (auto* activity = find(*sessionPath)) {
    activity->statusText = text;
    if (title) activity->title = *title;
    activity->stageStartedAt = now;
    if (estimate) {
      activity->estimatedTotalSeconds = estimate->estimatedTotalSeconds;
      activity->estimateSampleCount = estimate->sampleCount;
    }
    return;
  }
  append(*sessionPath, title.value_or(""), text, estimate, now);
}

void ProcessingActivityBook::update(const std::string& text,
                                    const std::optional<ProcessingStageEstimate>& estimate,
                                    const std::optional<std::string>& sessionPath,
                                    const std::set<std::string>& discardedKeys, platform::TimePoint now) {
  if (!startedAt) startedAt = now;
  statusText = text;
  if (estimate) {
    estimatedTotalSeconds = estimate->estimatedTotalSeconds;
    estimateSampleCount = estimate->sampleCount;
  }
  if (!sessionPath || discardedKeys.count(*sessionPath)) return;
  if (auto* activity = find(*sessionPath)) {
    if (activity->statusText != text) {
      activity->statusText = text;
      activity->stageStartedAt = now;
    }
    if (estimate) {
      activity->estimatedTotalSeconds = estimate->estimatedTotalSeconds;
      activity->estimateSampleCount = estimate->sampleCount;
    }
    return;
  }
  append(*sessionPath, "", text, estimate, now);
}

bool ProcessingActivityBook::remove(const std::string& id, int runningJobs) {
  std::erase_if(activities, [&](const ProcessingActivity& activity) { return activity.id == id; });
  if (runningJobs < 1) return false;
  if (const auto shown = latest()) {
    statusText = shown->statusText;
    startedAt = shown->startedAt;
    estimatedTotalSeconds = shown->estimatedTotalSeconds;
    estimateSampleCount = shown->estimateSampleCount;
  } else {
    statusText.reset();
    startedAt.reset();
    estimatedTotalSeconds.reset();
    estimateSampleCount = 0;
  }
  return true;
}

void ProcessingActivityBook::clear() {
  activities.clear();
  statusText.reset();
  startedAt.reset();
  estimatedTotalSeconds.reset();
  estimateSampleCount = 0;
}

std::optional<ProcessingStageEstimate> ProcessingActivityBook::combinedEstimate(
    const std::optional<ProcessingStageEstimate>& current,
    const std::vector<std::optional<ProcessingStageEstimate>>& remainingStages,
    const std::string& sessionPath, platform::TimePoint now) const {
  if (!current) return std::nullopt;
  std::vector<ProcessingStageEstimate> stages{*current};
  for (const auto& stage : remainingStages) {
    if (!stage) return std::nullopt;
    stages.push_back(*stage);
  }
  std::int64_t samples = stages.front().sampleCount;
  double seconds = 0;
  for (const auto& stage : stages) {
    samples = std::min(samples, static_cast<std::int64_t>(stage.sampleCount));
    seconds += stage.estimatedTotalSeconds;
  }
  if (samples < 2) return std::nullopt;
  platform::TimePoint start = startedAt.value_or(now);
  platform::TimePoint stageStart = now;
  const auto it = std::find_if(activities.begin(), activities.end(), [&](const ProcessingActivity& activity) {
    return activity.id == sessionPath;
  });
  if (it != activities.end()) {
    start = it->startedAt;
    stageStart = it->stageStartedAt;
  }
  const double done = std::max(0.0, std::chrono::duration<double>(stageStart - start).count());
  ProcessingStageEstimate result{};
  result.estimatedTotalSeconds = done + seconds;
  result.sampleCount = static_cast<decltype(result.sampleCount)>(samples);
  return result;
}

}  // namespace murmelvane::app
