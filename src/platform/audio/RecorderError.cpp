// The recorder's error messages.
#include "platform/audio/RecorderError.h"

#include <cmath>
#include <cstdio>

#include "platform/HeldFolder.h"

namespace murmelvane::platform {

namespace {

std::string wholeSeconds(double seconds) {
  if (!std::isfinite(seconds)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(seconds)));
}

}  // namespace

RecorderError::RecorderError(Code code, std::string description, std::shared_ptr<const Error> underlying,
                             double seconds)
    : Error(domainName, code, std::move(description), std::move(underlying)), seconds_(seconds) {}

RecorderError RecorderError::makeNoInputBuffers(double seconds) {
  return {noInputBuffers,
          "Recording did not receive any microphone buffers after " + wholeSeconds(seconds) + " seconds",
          nullptr, seconds};
}

RecorderError RecorderError::makeNoAudioWritten(double seconds) {
  return {noAudioWritten,
          "Recording did not write any audio frames after " + wholeSeconds(seconds) + " seconds", nullptr,
          seconds};
}

RecorderError RecorderError::makeAudioWriteStalled(double seconds) {
  return {audioWriteStalled, "Recording stopped writing audio for " + wholeSeconds(seconds) + " seconds",
          nullptr, seconds};
}

RecorderError RecorderError::makeMicrophoneStalled(double seconds) {
  return {microphoneStalled, "The microphone sent no audio for " + wholeSeconds(seconds) + " seconds",
          nullptr, seconds};
}

RecorderError RecorderError::makeInsufficientDiskSpace(std::int64_t availableBytes,
                                                       std::int64_t requiredBytes) {
  return {insufficientDiskSpace, "Not enough disk space for recording: " + formatBytes(availableBytes) +
                                     " available, at least " + formatBytes(requiredBytes) + " required"};
}

RecorderError RecorderError::makeConversionError(const Error& underlying) {
  return {conversionError, "Audio conversion failed: " + underlying.description(),
          std::make_shared<const Error>(underlying)};
}

RecorderError RecorderError::makeConversionProducedInvalidFile(std::int64_t sizeBytes, double durationSeconds,
                                                               InvalidFile why, double sourceSeconds) {
  const double seconds = std::isfinite(durationSeconds) ? durationSeconds : 0.0;
  const long long bytes = static_cast<long long>(sizeBytes);
  char text[200];
  switch (why) {
    case InvalidFile::unplayable:
      std::snprintf(
          text, sizeof text,
          "M4A conversion produced an unplayable file (%lld bytes, %.1fs); the original WAV was kept", bytes,
          seconds);
      break;
    case InvalidFile::shorter:
      std::snprintf(
          text, sizeof text,
          "M4A conversion produced a file shorter than the recording (%.1fs of %.1fs, %lld bytes); the "
          "original WAV was kept",
          seconds, std::isfinite(sourceSeconds) ? sourceSeconds : 0.0, bytes);
      break;
    case InvalidFile::tooSmall:
      std::snprintf(
          text, sizeof text,
          "M4A conversion produced a file too small for its length (%lld bytes, %.1fs); the original WAV "
          "was kept",
          bytes, seconds);
      break;
  }
  return {conversionProducedInvalidFile, text};
}

RecorderError RecorderError::makeSilentRecordingKept(std::int64_t sizeBytes, double durationSeconds) {
  char text[200];
  std::snprintf(
      text, sizeof text,
      "The recording is silent, so its M4A (%lld bytes, %.1fs) was too small to check; the original WAV "
      "was kept",
      static_cast<long long>(sizeBytes), std::isfinite(durationSeconds) ? durationSeconds : 0.0);
  return {silentRecordingKept, text};
}

RecorderError RecorderError::makeWriteError(const Error& underlying) {
  return {writeError, "Failed to write audio: " + underlying.description(),
          std::make_shared<const Error>(underlying)};
}

RecorderError RecorderError::makeInputDeviceConfigurationFailed(const std::string& name,
                                                                std::int32_t status) {
  return {inputDeviceConfigurationFailed,
          "Could not use " + name + " as the microphone (audio error " + std::to_string(status) + ")"};
}

RecorderError RecorderError::makeFormatCreationFailed() {
  return {formatCreationFailed, "Failed to create audio format"};
}

RecorderError RecorderError::makeInvalidInputFormat() {
  return {invalidInputFormat, "Invalid audio input format"};
}

RecorderError RecorderError::makeRecordingAlreadyInProgress() {
  return {recordingAlreadyInProgress, "Recording is already in progress"};
}

RecorderError RecorderError::makeNoInputDevice() {
  return {noInputDevice, "No microphone is available"};
}

RecorderError RecorderError::makeFolderUnavailable(const std::string& folder) {
  return {folderUnavailable,
          HeldFolder::unavailableText(folder) +
              " (its disk was removed or unmounted), so the recording was stopped; the audio "
              "that reached the disk is kept there."};
}

RecorderError RecorderError::makeFolderGone(const HeldFolder& folder) {
  if (!folder.wasMoved()) return makeFolderUnavailable(folder.path().string());
  return {folderUnavailable, HeldFolder::movedText(folder.path()) +
                                 ", so the recording was stopped; the audio recorded until then is kept in it."};
}

std::string RecorderError::diskWriteFailureText(double lostSeconds, const std::string& why) {
  return std::string(diskWriteFailurePrefix) + wholeSeconds(lostSeconds) + " s (" + why + ").";
}

std::string RecorderError::diskNotAnsweringText(double seconds) {
  return "the disk has not answered for " + wholeSeconds(seconds) + " s";
}

std::string RecorderError::formatBytes(std::int64_t bytes) {
  if (bytes == 0) return "Zero KB";
  const bool negative = bytes < 0;
  double value = std::fabs(static_cast<double>(bytes));
  if (value < 1000) {
    return std::string(negative ? "-" : "") + std::to_string(static_cast<long long>(value)) +
           (value == 1 ? " byte" : " bytes");
  }
  static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  int unit = -1;
  while (value >= 1000 && unit < 5) {
    value /= 1000;
    ++unit;
  }
  // As the desktop's file-style byte counts: whole kilobytes, megabytes with one decimal, larger
  // units with two, trailing zeros dropped ("262.1 MB", "1.07 GB", "250 MB").
  char text[64];
  const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string number = text;
  if (number.find('.') != std::string::npos) {
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
  }
  return std::string(negative ? "-" : "") + number + " " + units[unit];
}

}  // namespace murmelvane::platform
