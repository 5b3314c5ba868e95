// The Whisper service's error texts.
#include "app/transcription/WhisperServiceError.h"

#include "core/transcription/WhisperModelVariant.h"

namespace murmelvane::app {

WhisperServiceError WhisperServiceError::notDownloaded(const std::string& modelId) {
  return {modelNotDownloaded,
          "Whisper model '" + modelId + "' is not downloaded. Please download it in Settings."};
}

WhisperServiceError WhisperServiceError::notRecorded(const std::string& modelId, const std::string& reason) {
  return {modelNotRecorded,
          "Whisper model '" + modelId +
              "' is downloaded, but its folder could not be recorded in the preferences: " + reason};
}

WhisperServiceError WhisperServiceError::corrupt(const std::string& modelId, const std::string& reason) {
  return {modelCorrupt, "Whisper model '" + WhisperModelVariant::displayNameFor(modelId) +
                            "' is incomplete or corrupted (" + reason +
                            "). Download it again in Settings > Recording > Whisper Model."};
}

WhisperServiceError WhisperServiceError::loadTimedOut(const std::string& modelId, long long seconds) {
  return {modelLoadTimedOut,
          "Whisper model '" + WhisperModelVariant::displayNameFor(modelId) +
              "' did not finish loading after " + std::to_string(seconds) +
              " seconds. Restart Murmelvane and try again, or delete and download the model "
              "again in Settings > Recording."};
}

WhisperServiceError WhisperServiceError::failed(const std::string& message) {
  return {transcriptionFailed, "Whisper transcription failed: " + message};
}

WhisperServiceError WhisperServiceError::notLoaded() {
  return {modelNotLoaded, "No Whisper model is loaded. Please download and select a model in Settings."};
}

WhisperServiceError WhisperServiceError::inUse(const std::string& message) {
  return {modelInUse, message};
}

}  // namespace murmelvane::app
