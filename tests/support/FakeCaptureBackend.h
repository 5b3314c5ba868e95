// A scripted capture backend for tests: devices, defaults and mute set by the test, streams the
// test feeds buffer by buffer, ends or disturbs, and change events sent on demand. What asks the
// real server refuses a main thread that must not block, as the real backend does.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/CaptureBackend.h"

namespace murmelvane::testing {

class FakeCaptureBackend : public platform::CaptureBackend {
 public:
  // One opened stream, as the test drives it. Calls run the callbacks on the caller's thread, as the
  // server's thread would.
  class Stream {
   public:
    void deliver(const platform::PcmBuffer& buffer);
    // A tone or silence of `seconds` in the stream's format, in buffers of `frames` frames.
    void deliverTone(double seconds, float amplitude, double frequency = 440, std::size_t frames = 4096);
    void deliverSilence(double seconds, std::size_t frames = 4096);
    void end(const std::string& reason);
    void disturb();  // suspended, moved: a configuration change
    // What destroying the recorder's stream does: no callback runs afterwards.
    void close();
    bool isOpen() const;
    const std::string& deviceUID() const { return uid_; }
    platform::PcmFormat format() const { return format_; }

   private:
    friend class FakeCaptureBackend;
    std::string uid_;
    platform::PcmFormat format_;
    platform::CaptureStreamCallbacks callbacks_;
    mutable std::mutex mutex_;
    bool open_ = true;
    bool ended_ = false;
    double phase_ = 0;
  };

  FakeCaptureBackend();

  void setDevices(std::vector<platform::AudioInputDevice> devices);
  void setDefaultInput(std::optional<std::string> uid);
  void setMuted(std::uint32_t deviceID, bool muted);
  void setSystemAudioSource(std::optional<std::string> uid);
  void setAvailable(bool available);
  void setFormat(const std::string& uid, platform::PcmFormat format);
  // Opening this device fails with the text until cleared.
  void failOpening(const std::string& uid, std::optional<std::string> error);
  // Sends a change event to every listener, on the caller's thread.
  void raise(platform::CaptureBackendEvent event);

  // The latest stream opened on the device (also when closed since); nullptr when none was.
  std::shared_ptr<Stream> stream(const std::string& uid) const;
  int openCount(const std::string& uid) const;

  // CaptureBackend
  std::vector<platform::AudioInputDevice> inputDevices() override;
  std::optional<std::string> defaultInputDeviceUID() override;
  std::optional<bool> isInputMuted(std::uint32_t deviceID) override;
  std::optional<std::string> systemAudioSourceUID() override;
  bool isAvailable() override;
  std::unique_ptr<platform::CaptureStream> openStream(const std::string& deviceUID,
                                                      const std::string& streamName,
                                                      platform::CaptureStreamCallbacks callbacks) override;
  int addListener(std::function<void(platform::CaptureBackendEvent)> listener) override;
  void removeListener(int token) override;

  static platform::AudioInputDevice device(const std::string& uid, std::uint32_t index,
                                           const std::string& name, bool builtIn = false);

 private:
  mutable std::mutex mutex_;
  std::vector<platform::AudioInputDevice> devices_;
  std::optional<std::string> defaultInput_;
  std::map<std::uint32_t, bool> muted_;
  std::optional<std::string> systemSource_ = std::string("output.monitor");
  bool available_ = true;
  std::map<std::string, platform::PcmFormat> formats_;
  std::map<std::string, std::string> failures_;
  std::map<std::string, std::shared_ptr<Stream>> streams_;
  std::map<std::string, int> openCounts_;
  std::map<int, std::function<void(platform::CaptureBackendEvent)>> listeners_;
  int nextToken_ = 1;
};

}  // namespace murmelvane::testing
