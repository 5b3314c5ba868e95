// How the transcribe command shows a model download: a line that grows in place on a terminal, a line
// every tenth otherwise, or JSON events on standard error with --json.
#pragma once

#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/speech/WhisperModelDownloadProgress.h"

namespace murmelvane::cli {

class CLIModelDownloadProgress {
 public:
  CLIModelDownloadProgress(std::string modelId, bool json);
  // Ends a line left open by a download that stopped part way.
  ~CLIModelDownloadProgress();
  CLIModelDownloadProgress(const CLIModelDownloadProgress&) = delete;
  CLIModelDownloadProgress& operator=(const CLIModelDownloadProgress&) = delete;

  // The handler to give the download; it refers to this object, which must outlive the download.
  platform::WhisperModelDownloadProgressHandler handler();

  // "120.5 of 1549.1 MB (12.3 MB/s, 1m 56s left)"; without a total or rate, the parts it can say.
  static std::string describe(const platform::WhisperModelDownloadProgress& progress);
  // {"event": "model_download_progress", "model", "receivedBytes", "totalBytes", "bytesPerSecond",
  // "secondsRemaining", "finished"}; absent values left out.
  static platform::Json event(const std::string& modelId,
                              const platform::WhisperModelDownloadProgress& progress);

 private:
  void report(const platform::WhisperModelDownloadProgress& progress);

  std::string modelId_;
  bool json_;
  bool terminal_;
  // The last reported step, in thousandths of the file; a report is due when it changes enough.
  std::optional<int> lastStep_;
  bool lineOpen_ = false;
};

}  // namespace murmelvane::cli
