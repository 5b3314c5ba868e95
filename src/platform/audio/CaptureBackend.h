// The sound-server side of capture behind one interface: the input devices and defaults, the
// source that carries what the default output plays, record streams, and change events. The
// PulseAudio backend serves the programs (it also serves PipeWire through pipewire-pulse); tests
// use a scripted backend with the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/audio/AudioInputDevice.h"
#include "platform/audio/PcmBuffer.h"

namespace murmelvane::platform {

// One running record stream. Destroying it stops delivery: once the destructor has returned no
// callback of the stream runs any more. Not to be destroyed inside one of its own callbacks.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // The format buffers arrive in (the device's own rate and channel count, or those asked for;
  // float samples).
  virtual PcmFormat format() const = 0;
  // The device (source) the stream records from.
  virtual std::uint32_t deviceID() const = 0;
  virtual std::string deviceUID() const = 0;
  // Connected and delivering: false once the stream has ended.
  virtual bool isRunning() const = 0;
};

struct CaptureStreamCallbacks {
  // Every buffer, on the backend's own audio thread. The receiver must only hand it on.
  std::function<void(PcmBuffer buffer)> onBuffer;
  // The stream ended by itself (its device went away, the server failed); once, on the backend's
  // thread, never after the stream was destroyed.
  std::function<void(const std::string& reason)> onEnded;
  // The device changed state under the stream (suspended, resumed, moved); on the backend's thread.
  std::function<void()> onConfigurationChanged;
};

enum class CaptureBackendEvent {
  devicesChanged,        // an input device appeared, went away or changed
  defaultInputChanged,   // the system's default input device changed
  defaultOutputChanged,  // the default output changed: its monitor carries other audio now
  serverLost,            // the connection to the sound server ended
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // Blocking queries (a round trip to the server); callable from any thread but the backend's own.
  // Input devices in the server's order; monitors of outputs are never microphones.
  virtual std::vector<AudioInputDevice> inputDevices() = 0;
  virtual std::optional<std::string> defaultInputDeviceUID() = 0;
  // The device's own mute switch; nullopt when it cannot be read.
  virtual std::optional<bool> isInputMuted(std::uint32_t deviceID) = 0;
  // The source that carries what the default output plays; nullopt when there is no output.
  virtual std::optional<std::string> systemAudioSourceUID() = 0;
  // True when the server answers us (the stand-in for the capture permissions).
  virtual bool isAvailable() = 0;

  // Opens a record stream on the device and blocks until it runs. Throws murmelvane::Error when
  // the device does not exist, the server refuses, or the stream fails to start.
  virtual std::unique_ptr<CaptureStream> openStream(const std::string& deviceUID,
                                                    const std::string& streamName,
                                                    CaptureStreamCallbacks callbacks) = 0;
  // The same, asking the server to deliver `sampleRate` Hz and `channels` channels (float samples):
  // the server then converts the device's audio. A backend that cannot ask opens the device's own
  // format; either way the stream's format() tells what arrives.
  virtual std::unique_ptr<CaptureStream> openStreamAt(const std::string& deviceUID, const std::string& streamName,
                                                      CaptureStreamCallbacks callbacks, std::uint32_t sampleRate,
                                                      std::uint8_t channels) {
    (void)sampleRate;
    (void)channels;
    return openStream(deviceUID, streamName, std::move(callbacks));
  }

  // Change events, delivered on the backend's thread (receivers hand them on). Returns a token.
  virtual int addListener(std::function<void(CaptureBackendEvent)> listener) = 0;
  virtual void removeListener(int token) = 0;
};

}  // namespace murmelvane::platform
