// The computer's audio output as one record stream on the default output's monitor. One instance
// serves one start: once stopped it never delivers again (the recorder makes a new one for every
// start and restart).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Error.h"
#include "platform/audio/CaptureBackend.h"

namespace murmelvane::app {

class SystemAudioError : public Error {
 public:
  static constexpr const char* domainName = "SystemAudio";
  enum Code { noOutputFound = 1, failedToCreateStream = 2 };
  SystemAudioError(Code code, std::string description) : Error(domainName, code, std::move(description)) {}
  static SystemAudioError noOutput() {
    return {noOutputFound, "No audio output found for system audio capture"};
  }
};

// Threading: start() blocks on the calling thread (a worker); stop() returns at once and may be
// called from any thread; the callbacks run on the sound server's thread and must only hand on.
class SystemAudioCapture {
 public:
  // Buffers arrive at `sampleRate` Hz with `channels` channels, converted by the sound server; 0 for
  // the output's own.
  explicit SystemAudioCapture(std::shared_ptr<platform::CaptureBackend> backend, std::uint32_t sampleRate = 0,
                              std::uint8_t channels = 0);
  ~SystemAudioCapture();
  SystemAudioCapture(const SystemAudioCapture&) = delete;
  SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

  void setOnAudioData(std::function<void(platform::PcmBuffer)> callback);
  void setOnError(std::function<void(const std::string& reason)> callback);

  // Opens the stream on the default output's monitor. Returns normally when it runs, when it
  // already ran, when stop() came first, or when stop() came while it was starting (the late
  // stream is closed again). Throws SystemAudioError(noOutputFound) without an output, or the
  // backend's error.
  void start();
  // Idempotent; after it no buffer is delivered and onError is never called.
  void stop();
  bool isRunning() const;
  // Buffers that could not be used (empty ones); read by the health record.
  long long droppedSampleBufferCount() const;

  // The Linux stand-in for the capture permission: the server answers us and has an output.
  static bool requestPermission(platform::CaptureBackend& backend);

 private:
  std::shared_ptr<platform::CaptureBackend> backend_;
  std::uint32_t sampleRate_;
  std::uint8_t channels_;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace murmelvane::app
