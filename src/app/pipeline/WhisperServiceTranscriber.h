// The pipeline's transcriber over the application's Whisper service, called straight from the
// pipeline's worker: the run's stop token reaches the model load and the decode.
#pragma once

#include "app/pipeline/PipelineStages.h"
#include "app/transcription/WhisperService.h"

namespace murmelvane::app {

// Threading: called on the pipeline's worker (the service's blocking calls refuse the main thread).
// The service must outlive this object.
class WhisperServiceTranscriber : public PipelineTranscriber {
 public:
  explicit WhisperServiceTranscriber(WhisperService& service) : service_(service) {}

  bool hasDownloadedModel() override;
  std::optional<std::filesystem::path> modelsFolder() override { return service_.modelsFolder(); }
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
