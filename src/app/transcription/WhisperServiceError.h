// The Whisper service's errors, with the texts the application shows.
#pragma once

#include <string>

#include "platform/Error.h"

namespace murmelvane::app {

class WhisperServiceError : public Error {
 public:
  enum Code {
    modelNotDownloaded = 1,
    modelCorrupt = 2,
    modelLoadTimedOut = 3,
    transcriptionFailed = 4,
    modelNotLoaded = 5,
    modelInUse = 6,
    modelNotRecorded = 7
  };
  static constexpr const char* domainName = "WhisperService";

  static WhisperServiceError notDownloaded(const std::string& modelId);
  // The model's folder is complete but the preferences refused its record; `reason` is their words.
  static WhisperServiceError notRecorded(const std::string& modelId, const std::string& reason);
  static WhisperServiceError corrupt(const std::string& modelId, const std::string& reason);
  static WhisperServiceError loadTimedOut(const std::string& modelId, long long seconds);
  static WhisperServiceError failed(const std::string& message);
  static WhisperServiceError notLoaded();
  // A model that is loading or transcribing cannot be deleted; `message` says which.
  static WhisperServiceError inUse(const std::string& message);

 private:
  WhisperServiceError(Code code, std::string description) : Error(domainName, code, std::move(description)) {}
};

}  // namespace murmelvane::app
