// The PulseAudio capture backend: devices from the server's sources (monitors excluded, built-in =
// form factor "internal"), system audio from the default sink's monitor, streams in the source's
// own rate and channels, and change events from the server's subscription. A lost server is
// reconnected at the next call.
#pragma once

#include <algorithm>

#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/CaptureBackend.h"

namespace murmelvane::platform {

class PulseAudioClient;

class PulseCaptureBackend : public CaptureBackend {
 public:
  // Connects lazily; `applicationName` is what the server shows for our streams.
  explicit PulseCaptureBackend(std::string applicationName = "Murmelvane");
  ~PulseCaptureBackend() override;

  std::vector<AudioInputDevice> inputDevices() override;
  std::optional<std::string> defaultInputDeviceUID() override;
  std::optional<bool> isInputMuted(std::uint32_t deviceID) override;
  std::optional<std::string> systemAudioSourceUID() override;
  bool isAvailable() override;
  std::unique_ptr<CaptureStream> openStream(const std::string& deviceUID, const std::string& streamName,
                                            CaptureStreamCallbacks callbacks) override;
  std::unique_ptr<CaptureStream> openStreamAt(const std::string& deviceUID, const std::string& streamName,
                                              CaptureStreamCallbacks callbacks, std::uint32_t sampleRate,
                                              std::uint8_t channels) override;
  // Never waits for the server: the connection that brings the events is made on the events queue.
  int addListener(std::function<void(CaptureBackendEvent)> listener) override;
  void removeListener(int token) override;

  // Frames a stream delivers at a time: 4096 at 48 kHz (as the 4096-frame taps of the desktop
  // recorder), the same stretch of time at other rates. The recorders place each delivery on the
  // recording's clock as it arrives; a stream asked for 16 kHz delivering 4096 frames (a quarter
  // second) at a time came in bursts that clock could not follow.
  static std::uint32_t framesPerRead(std::uint32_t sampleRate) {
    return std::max<std::uint32_t>(256, static_cast<std::uint32_t>(std::uint64_t{sampleRate} * 4096 / 48000));
  }

 private:
  struct Shared;
  // The connected client, connecting or reconnecting first. Throws PulseAudioError.
  std::shared_ptr<PulseAudioClient> client();
  // openStream in the device's format (no rate given) or the one given.
  std::unique_ptr<CaptureStream> open(const std::string& deviceUID, const std::string& streamName,
                                      CaptureStreamCallbacks callbacks, std::uint32_t sampleRate,
                                      std::uint8_t channels);

  std::shared_ptr<Shared> shared_;
};

}  // namespace murmelvane::platform
