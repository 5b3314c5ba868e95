// The recorder's errors with their user-facing messages, shared by the application's recorder,
// the tool's recorder and the M4A conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace murmelvane::platform {

class HeldFolder;

class RecorderError : public Error {
 public:
  static constexpr const char* domainName = "AudioRecorder";
  enum Code {
    noInputBuffers = 1,
    noAudioWritten = 2,
    audioWriteStalled = 3,
    microphoneStalled = 4,
    insufficientDiskSpace = 5,
    conversionError = 6,
    conversionProducedInvalidFile = 7,
    writeError = 8,
    inputDeviceConfigurationFailed = 9,
    formatCreationFailed = 10,
    invalidInputFormat = 11,
    recordingAlreadyInProgress = 12,
    noInputDevice = 13,
    // A silent recording encodes to less than a recording of its length can be, so the size check
    // cannot tell its M4A from a broken one: the WAV stays.
    silentRecordingKept = 14,
    folderUnavailable = 15,
  };

  // Seconds in the four stall messages are truncated toward zero.
  static RecorderError makeNoInputBuffers(double seconds);
  static RecorderError makeNoAudioWritten(double seconds);
  static RecorderError makeAudioWriteStalled(double seconds);
  static RecorderError makeMicrophoneStalled(double seconds);
  static RecorderError makeInsufficientDiskSpace(std::int64_t availableBytes, std::int64_t requiredBytes);
  static RecorderError makeConversionError(const Error& underlying);
  // What was wrong with the converted file: no length could be read from it (it does not play),
  // it plays shorter than the recording, or it plays as long but is too small to hold its sound.
  enum class InvalidFile { unplayable, shorter, tooSmall };
  static RecorderError makeConversionProducedInvalidFile(std::int64_t sizeBytes, double durationSeconds,
                                                         InvalidFile why = InvalidFile::unplayable,
                                                         double sourceSeconds = 0);
  static RecorderError makeSilentRecordingKept(std::int64_t sizeBytes, double durationSeconds);
  static RecorderError makeWriteError(const Error& underlying);
  static RecorderError makeInputDeviceConfigurationFailed(const std::string& name, std::int32_t status);
  static RecorderError makeFormatCreationFailed();
  static RecorderError makeInvalidInputFormat();
  static RecorderError makeRecordingAlreadyInProgress();
  static RecorderError makeNoInputDevice();
  // The session folder went away while recording into it (its disk pulled or unmounted): "The
  // folder “…” is no longer available (its disk was removed or unmounted), so the recording was
  // stopped; the audio that reached the disk is kept there."
  static RecorderError makeFolderUnavailable(const std::string& folder);
  // The held session folder no longer at its path, in the words of what became of it: moved or
  // renamed ("The folder “…” was moved or renamed, so the recording was stopped; the audio recorded
  // until then is kept in it."), else makeFolderUnavailable's.
  static RecorderError makeFolderGone(const HeldFolder& folder);

  // The words both recorders tell audio lost for the disk with: "Audio could not be written to disk
  // for " + the whole seconds of audio lost + " s (" + why + ").", and why, when the disk did not
  // answer for longer than the memory held ("the disk has not answered for 61 s").
  static constexpr const char* diskWriteFailurePrefix = "Audio could not be written to disk for ";
  static std::string diskWriteFailureText(double lostSeconds, const std::string& why);
  static std::string diskNotAnsweringText(double seconds);

  // The seconds of a stall case (0 for the others).
  double seconds() const { return seconds_; }

  // Bytes in the file style of the desktop's byte-count formatter: decimal units with up to three
  // significant digits ("262.1 MB", "900 KB", "1.07 GB", "0 bytes").
  static std::string formatBytes(std::int64_t bytes);

 private:
  RecorderError(Code code, std::string description, std::shared_ptr<const Error> underlying = nullptr,
                double seconds = 0);
  double seconds_ = 0;
};

}  // namespace murmelvane::platform
