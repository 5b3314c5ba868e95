// The Whisper service as the pipeline's transcriber.
#include "app/pipeline/WhisperServiceTranscriber.h"

namespace murmelvane::app {

// The models are looked for as the launch's preload does, on disk and not only in the stored list:
// a model the preferences do not name yet is still there for a session recovered at that launch.
bool WhisperServiceTranscriber::hasDownloadedModel() {
  return !service_.refreshDownloadedModels(true).empty();
}

std::string WhisperServiceTranscriber::resolvedModelId() {
  return service_.resolvedModelId();
}

std::optional<std::string> WhisperServiceTranscriber::loadedModelId() {
  return service_.loadedModelId();
}

void WhisperServiceTranscriber::loadModel(const std::string& modelId, std::stop_token stop) {
  service_.loadModel(modelId, stop);
}

// The run's stop goes with each call: a quit reaches the decode, which ends within moments, instead
// of a decode that runs on for minutes under a shutdown.
WhisperTranscriptionResult WhisperServiceTranscriber::transcribe(const WhisperTranscription::Request& request,
                                                                 std::stop_token stop) {
  return service_.transcribe(request, stop);
}

WhisperTranscriptionResult WhisperServiceTranscriber::transcribeSeparatedChannels(
    std::vector<float> local, std::vector<float> remote, const std::optional<std::string>& language,
    const std::vector<std::string>& participants, const std::optional<std::string>& meetingTitle,
    std::stop_token stop) {
  return service_.transcribeSeparatedChannels(std::move(local), std::move(remote), language, true, participants,
                                              meetingTitle, stop);
}

}  // namespace murmelvane::app
