// Model download progress in the tool's output forms.
#include "cli/transcribe/CLIModelDownloadProgress.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/Output.h"
#include "core/transcription/ProcessingStageEstimate.h"
#include "platform/EventLine.h"

namespace murmelvane::cli {

namespace {

std::string megabytes(std::uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

}  // namespace

CLIModelDownloadProgress::CLIModelDownloadProgress(std::string modelId, bool json)
    : modelId_(std::move(modelId)), json_(json), terminal_(standardOutputIsTerminal()) {}

CLIModelDownloadProgress::~CLIModelDownloadProgress() {
  if (lineOpen_) std::cout << '\n' << std::flush;
}

platform::WhisperModelDownloadProgressHandler CLIModelDownloadProgress::handler() {
  return [this](const platform::WhisperModelDownloadProgress& progress) { report(progress); };
}

std::string CLIModelDownloadProgress::describe(const platform::WhisperModelDownloadProgress& progress) {
  std::string text = megabytes(progress.receivedBytes);
  if (progress.totalBytes) text += " of " + megabytes(*progress.totalBytes);
  text += " MB";
  if (progress.finished) return text + " (done)";
  std::string details;
  if (progress.bytesPerSecond > 0)
    details = megabytes(static_cast<std::uint64_t>(progress.bytesPerSecond)) + " MB/s";
  if (progress.secondsRemaining) {
    if (!details.empty()) details += ", ";
    details += ProcessingStageEstimate::formatDuration(*progress.secondsRemaining) + " left";
  }
  return details.empty() ? text : text + " (" + details + ")";
}

platform::Json CLIModelDownloadProgress::event(const std::string& modelId,
                                               const platform::WhisperModelDownloadProgress& progress) {
  platform::Json event = {{"event", "model_download_progress"},
                          {"model", modelId},
                          {"receivedBytes", progress.receivedBytes},
                          {"finished", progress.finished}};
  if (progress.totalBytes) event["totalBytes"] = *progress.totalBytes;
  if (progress.bytesPerSecond > 0) event["bytesPerSecond"] = std::round(progress.bytesPerSecond);
  if (progress.secondsRemaining) event["secondsRemaining"] = std::round(*progress.secondsRemaining * 10) / 10;
  return event;
}

void CLIModelDownloadProgress::report(const platform::WhisperModelDownloadProgress& progress) {
  // Reports are due by how far the file came, not by time: every 1/200 on a terminal, every 1/20
  // as JSON events, every 1/10 as plain lines, and always the final one.
  const int per = terminal_ && !json_ ? 200 : (json_ ? 20 : 10);
  const auto fraction = progress.fraction();
  const int step = fraction ? static_cast<int>(*fraction * per) : -1;
  if (!progress.finished && lastStep_ && step == *lastStep_) return;
  lastStep_ = step;

  if (json_) {
    platform::EventLine::write(event(modelId_, progress));
    return;
  }
  const std::string line = "  " + Style::dim() + "Downloaded " + describe(progress) + Style::reset();
  if (terminal_) {
    std::cout << "\r\x1b[2K" << line;
    if (progress.finished) std::cout << '\n';
    lineOpen_ = !progress.finished;
  } else {
    std::cout << line << '\n';
  }
  std::cout << std::flush;
}

}  // namespace murmelvane::cli
