// The Whisper service reached from the pipeline's worker through the main thread.
#include "app/pipeline/WhisperServiceTranscriber.h"

#include <chrono>
#include <future>

#include "platform/MainThread.h"
#include "platform/Tasks.h"

namespace murmelvane::app {

namespace {

// Runs `start` on the main thread and waits for the value it hands to its callback; with `stop`, the
// wait ends early (TaskCancelled) once the run is stopped, and the answer is dropped when it comes.
template <typename T>
T awaitMain(std::function<void(std::function<void(T)>)> start, std::stop_token stop = {}) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  platform::MainThread::post([promise, start = std::move(start)] {
    try {
      start([promise](T value) { promise->set_value(std::move(value)); });
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  while (stop.stop_possible() &&
         future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) throw platform::TaskCancelled();
  }
  return future.get();
}

[[noreturn]] void rethrow(const std::shared_ptr<const Error>& error) {
  throw Error(error->domain(), error->code(), error->description(), error->underlyingShared());
}

}  // namespace

// The models are looked for as the launch's preload does, on disk and not only in the stored list:
// a model the preferences do not name yet is still there for a session recovered at that launch.
bool WhisperServiceTranscriber::hasDownloadedModel() {
  return awaitMain<bool>([this](auto done) {
    service_.refreshDownloadedModels(true, [this, done] { done(!service_.downloadedModels().empty()); });
  });
}

std::string WhisperServiceTranscriber::resolvedModelId() {
  return awaitMain<std::string>([this](auto done) { done(service_.resolvedModelId()); });
}

std::optional<std::string> WhisperServiceTranscriber::loadedModelId() {
  return awaitMain<std::optional<std::string>>(
      [this](auto done) { done(service_.isModelLoaded() ? service_.loadedModelId() : std::nullopt); });
}

// A model load cannot be cut short, but a stopped run need not wait for it: the service finishes it
// on its own.
void WhisperServiceTranscriber::loadModel(const std::string& modelId, std::stop_token stop) {
  const auto error = awaitMain<std::shared_ptr<const Error>>(
      [this, modelId](auto done) { service_.loadModel(modelId, std::move(done)); }, stop);
  if (error) rethrow(error);
}

namespace {
using Outcome = std::pair<std::optional<WhisperTranscriptionResult>, std::shared_ptr<const Error>>;

WhisperTranscriptionResult unwrap(Outcome outcome) {
  if (outcome.second) rethrow(outcome.second);
  if (!outcome.first) throw Error("WhisperService", 0, "The transcription returned no result.");
  return std::move(*outcome.first);
}
}  // namespace

// The run's stop goes with each call: a quit reaches the decode, which ends within moments, instead
// of a decode that runs on for minutes under a shutdown.
WhisperTranscriptionResult WhisperServiceTranscriber::transcribe(const WhisperTranscription::Request& request,
                                                                 std::stop_token stop) {
  return unwrap(awaitMain<Outcome>([this, request, stop](auto done) {
    if (!service_.isModelLoaded()) {
      done({std::nullopt, std::make_shared<WhisperServiceError>(WhisperServiceError::notLoaded())});
      return;
    }
    service_.transcribe(
        request,
        [done](std::optional<WhisperTranscriptionResult> result, std::shared_ptr<const Error> error) {
          done({std::move(result), error});
        },
        stop);
  }));
}

WhisperTranscriptionResult WhisperServiceTranscriber::transcribeSeparatedChannels(
    std::vector<float> local, std::vector<float> remote, const std::optional<std::string>& language,
    const std::vector<std::string>& participants, const std::optional<std::string>& meetingTitle,
    std::stop_token stop) {
  auto tracks = std::make_shared<std::pair<std::vector<float>, std::vector<float>>>(std::move(local),
                                                                                    std::move(remote));
  return unwrap(awaitMain<Outcome>([this, tracks, language, participants, meetingTitle, stop](auto done) {
    service_.transcribeSeparatedChannels(
        std::move(tracks->first), std::move(tracks->second), language, true, participants, meetingTitle,
        [done](std::optional<WhisperTranscriptionResult> result, std::shared_ptr<const Error> error) {
          done({std::move(result), error});
        },
        stop);
  }));
}

}  // namespace murmelvane::app
