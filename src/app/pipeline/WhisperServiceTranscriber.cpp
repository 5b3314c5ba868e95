// The Whisper service as the pipeline's transcriber.
#include "app/pipeline/WhisperServiceTranscriber.h"

namespace murmelvane::app {

bool WhisperServiceTranscriber::hasDownloadedModel() {
  return !service_.refreshDownloadedModels(false).empty();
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
