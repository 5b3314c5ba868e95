// The recorder column's status, model name, processing detail and timing rules.
#include "app/shell/RecorderStatusFeed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace murmelvane::app {

namespace {

double secondsBetween(platform::TimePoint from, platform::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

// An estimate the timing lines may count on: a number of seconds that can be formatted. A stored
// estimate that is not a finite number or is negative would otherwise become an undefined
// conversion to whole seconds.
bool usable(const std::optional<double>& estimate) {
  return estimate && std::isfinite(*estimate) && *estimate >= 0;
}

std::string remainingText(double remaining) {
  if (remaining < 10) return "soon";
  return "~" + RecorderStatusFeed::duration(remaining);
}

}  // namespace

std::string RecorderStatusFeed::sidebarModelName(AIProvider provider, const ModelNameInputs& inputs) {
  switch (provider) {
    case AIProvider::codex:
      return inputs.codexModel.empty() ? inputs.codexDefaultModelSummary : inputs.codexModel;
    case AIProvider::claude:
      return inputs.claudeModel.empty() ? std::string("sonnet") : inputs.claudeModel;
    case AIProvider::antigravity: {
      if (inputs.antigravityModel.empty()) return "Antigravity default";
      for (const auto& model : inputs.antigravityModels) {
        if (model.id == inputs.antigravityModel) return model.displayName;
      }
      return inputs.antigravityModel;
    }
    case AIProvider::openai:
      return inputs.openaiModel;
    case AIProvider::gemini:
      return inputs.activeModelId;
  }
  return inputs.activeModelId;
}

std::string RecorderStatusFeed::statusText(RecordingState state, int backgroundProcessingCount) {
  switch (state) {
    case RecordingState::recording:
      return "Recording...";
    case RecordingState::paused:
      return "Paused";
    case RecordingState::idle:
      break;
  }
  return backgroundProcessingCount > 0 ? "Processing..." : "Ready";
}

RecorderStatusFeed::StatusColor RecorderStatusFeed::statusColor(RecordingState state, int backgroundProcessingCount) {
  switch (state) {
    case RecordingState::recording:
      return StatusColor::red;
    case RecordingState::paused:
      return StatusColor::yellow;
    case RecordingState::idle:
      break;
  }
  return backgroundProcessingCount > 0 ? StatusColor::orange : StatusColor::secondary;
}

std::vector<ProcessingActivity> RecorderStatusFeed::sortedActivities(std::vector<ProcessingActivity> activities) {
  std::stable_sort(activities.begin(), activities.end(), [](const ProcessingActivity& a, const ProcessingActivity& b) {
    if (a.startedAt != b.startedAt) return a.startedAt < b.startedAt;
    return a.id < b.id;
  });
  return activities;
}

std::optional<std::string> RecorderStatusFeed::positionLabel(const Processing& processing) {
  if (!processing.latest) return std::nullopt;
  const auto sorted = sortedActivities(processing.activities);
  const auto found = std::find_if(sorted.begin(), sorted.end(),
                                  [&](const ProcessingActivity& activity) { return activity.id == processing.latest->id; });
  if (found == sorted.end()) return std::nullopt;
  const auto place = (found - sorted.begin()) + 1;
  const auto total = std::max<std::int64_t>(static_cast<std::int64_t>(sorted.size()), processing.backgroundProcessingCount);
  return std::to_string(place) + "/" + std::to_string(total);
}

std::string RecorderStatusFeed::processingDetailText(const Processing& processing) {
  const int count = processing.backgroundProcessingCount;
  const std::string fallback =
      "Processing " + std::to_string(count) + " recording" + (count == 1 ? "" : "s") + "...";
  std::optional<std::string> status;
  if (processing.latest) {
    status = processing.latest->statusText;
  } else if (processing.statusText && !processing.statusText->empty()) {
    status = processing.statusText;
  }
  if (!status) return fallback;
  if (count > 1) {
    if (const auto label = positionLabel(processing)) return "Current " + *label + ": " + *status;
  }
  return *status;
}

std::optional<RecorderStatusFeed::QueueEstimate> RecorderStatusFeed::queueEstimate(
    const std::vector<ProcessingActivity>& activities, platform::TimePoint now) {
  if (activities.size() < 2) return std::nullopt;
  QueueEstimate result;
  result.total = static_cast<int>(activities.size());
  for (const auto& activity : activities) {
    if (!usable(activity.estimatedTotalSeconds) || activity.estimateSampleCount <= 1) continue;
    const double estimate = *activity.estimatedTotalSeconds;
    const double elapsed = secondsBetween(activity.startedAt, now);
    const double remaining = std::max(0.0, elapsed >= 0 ? estimate - elapsed : estimate);
    result.remainingSeconds = result.known == 0 ? remaining : std::max(result.remainingSeconds, remaining);
    ++result.known;
  }
  if (result.known == 0) return std::nullopt;
  return result;
}

std::vector<std::string> RecorderStatusFeed::processingTimingLines(const Processing& processing,
                                                                   platform::TimePoint now) {
  std::vector<std::string> lines;
  const std::optional<platform::TimePoint> start =
      processing.latest ? std::optional(processing.latest->startedAt) : processing.startedAt;
  if (!start) return lines;
  const double elapsed = std::max(0.0, secondsBetween(*start, now));
  lines.push_back("Total elapsed " + duration(elapsed));

  std::optional<double> estimate;
  std::int64_t samples = 0;
  if (processing.latest) {
    estimate = processing.latest->estimatedTotalSeconds ? processing.latest->estimatedTotalSeconds
                                                        : processing.estimatedTotalSeconds;
    samples = processing.latest->estimateSampleCount;
  } else {
    estimate = processing.estimatedTotalSeconds;
    samples = processing.estimateSampleCount;
  }
  if (usable(estimate) && samples > 1) {
    if (elapsed > *estimate + 15) {
      lines.push_back("Total ETA passed — still working");
    } else {
      lines.push_back("Total ETA " + remainingText(std::max(0.0, *estimate - elapsed)));
    }
  }

  if (processing.backgroundProcessingCount > 1) {
    if (const auto queue = queueEstimate(sortedActivities(processing.activities), now)) {
      const std::string text = remainingText(queue->remainingSeconds);
      if (queue->known == queue->total) {
        lines.push_back("All active ETA " + text);
      } else {
        lines.push_back("Known active ETA " + text + " (" + std::to_string(queue->known) + "/" +
                        std::to_string(queue->total) + ")");
      }
    }
  }
  return lines;
}

bool RecorderStatusFeed::isProcessingUnderway(const Processing& processing) {
  return processing.backgroundProcessingCount > 0 || processing.startedAt.has_value() ||
         !processing.activities.empty();
}

RecorderStatusFeed::RecordAction RecorderStatusFeed::recordAction(RecordingState state) {
  return state == RecordingState::idle ? RecordAction::start : RecordAction::stop;
}

std::string RecorderStatusFeed::duration(double seconds) {
  // Far beyond any recording; the bound keeps the conversion to whole seconds defined.
  constexpr double largest = 1e12;
  const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, largest) : 0.0;
  const auto whole = static_cast<std::int64_t>(std::floor(bounded));
  const std::int64_t minutes = whole / 60;
  const std::int64_t rest = whole % 60;
  if (minutes != 0) return std::to_string(minutes) + "m " + std::to_string(rest) + "s";
  return std::to_string(rest) + "s";
}

}  // namespace murmelvane::app
