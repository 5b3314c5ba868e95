// The pipeline's transcriber over the application's Whisper service: each call is made on the main
// thread, where the service lives, and the pipeline's worker waits for the answer.
#pragma once

#include "app/pipeline/PipelineStages.h"
#include "app/transcription/WhisperService.h"

namespace murmelvane::app {

// Threading: called on the pipeline's worker (never on the main thread, which must keep running
// its queue for the answers to arrive). The service must outlive this object.
class WhisperServiceTranscriber : public PipelineTranscriber {
 public:
  explicit WhisperServiceTranscriber(WhisperService& service) : service_(service) {}

  bool hasDownloadedModel() override;
  std::string resolvedModelId() override;
  std::optional<std::string> loadedModelId() override;
  void loadModel(const std::string& modelId, std::stop_token stop) override;
  WhisperTranscriptionResult transcribe(const WhisperTranscription::Request& request,
                                        std::stop_token stop) override;
  WhisperTranscriptionResult transcribeSeparatedChannels(std::vector<float> local, std::vector<float> remote,
                                                         const std::optional<std::string>& language,
                                                         const std::vector<std::string>& participants,
                                                         const std::optional<std::string>& meetingTitle,
                                                         std::stop_token stop) override;

 private:
  WhisperService& service_;
};

}  // namespace murmelvane::app
