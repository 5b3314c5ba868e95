// The scripted capture backend.
#include "support/FakeCaptureBackend.h"

#include <cmath>
#include <numbers>

#include "platform/Error.h"
#include "platform/ThreadChecks.h"

namespace murmelvane::testing {

using platform::AudioInputDevice;
using platform::CaptureBackendEvent;
using platform::PcmBuffer;
using platform::PcmFormat;

namespace {

class FakeStreamHandle : public platform::CaptureStream {
 public:
  FakeStreamHandle(std::shared_ptr<FakeCaptureBackend::Stream> stream, std::uint32_t deviceID)
      : stream_(std::move(stream)), deviceID_(deviceID) {}
  ~FakeStreamHandle() override { stream_->close(); }
  PcmFormat format() const override { return stream_->format(); }
  std::uint32_t deviceID() const override { return deviceID_; }
  std::string deviceUID() const override { return stream_->deviceUID(); }
  bool isRunning() const override { return stream_->isOpen(); }

 private:
  std::shared_ptr<FakeCaptureBackend::Stream> stream_;
  std::uint32_t deviceID_;
};

}  // namespace

FakeCaptureBackend::FakeCaptureBackend() = default;

AudioInputDevice FakeCaptureBackend::device(const std::string& uid, std::uint32_t index,
                                            const std::string& name, bool builtIn) {
  return AudioInputDevice{uid, index, name, builtIn};
}

void FakeCaptureBackend::Stream::deliver(const PcmBuffer& buffer) {
  std::lock_guard lock(mutex_);
  if (!open_ || ended_ || !callbacks_.onBuffer) return;
  callbacks_.onBuffer(buffer);
}

void FakeCaptureBackend::Stream::deliverTone(double seconds, float amplitude, double frequency,
                                             std::size_t frames) {
  const auto total = static_cast<std::size_t>(std::llround(seconds * format_.sampleRate));
  for (std::size_t done = 0; done < total; done += frames) {
    const std::size_t count = std::min(frames, total - done);
    std::vector<float> samples(count * format_.channels);
    for (std::size_t f = 0; f < count; ++f) {
      const auto value = static_cast<float>(amplitude * std::sin(phase_));
      phase_ += 2 * std::numbers::pi * frequency / format_.sampleRate;
      for (std::uint32_t c = 0; c < format_.channels; ++c) samples[f * format_.channels + c] = value;
    }
    deliver(PcmBuffer::fromFloats(format_.sampleRate, format_.channels, samples));
  }
}

void FakeCaptureBackend::Stream::deliverSilence(double seconds, std::size_t frames) {
  const auto total = static_cast<std::size_t>(std::llround(seconds * format_.sampleRate));
  for (std::size_t done = 0; done < total; done += frames) {
    const std::size_t count = std::min(frames, total - done);
    deliver(PcmBuffer(format_, count));
  }
}

void FakeCaptureBackend::Stream::end(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!open_ || ended_) return;
  ended_ = true;
  if (callbacks_.onEnded) callbacks_.onEnded(reason);
}

void FakeCaptureBackend::Stream::disturb() {
  std::lock_guard lock(mutex_);
  if (open_ && !ended_ && callbacks_.onConfigurationChanged) callbacks_.onConfigurationChanged();
}

bool FakeCaptureBackend::Stream::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_ && !ended_;
}

// Under the stream's lock, so no callback runs once the handle is gone.
void FakeCaptureBackend::Stream::close() {
  platform::CaptureStreamCallbacks released;
  std::lock_guard lock(mutex_);
  open_ = false;
  released = std::move(callbacks_);
}

void FakeCaptureBackend::setDevices(std::vector<AudioInputDevice> devices) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
}

void FakeCaptureBackend::setDefaultInput(std::optional<std::string> uid) {
  std::lock_guard lock(mutex_);
  defaultInput_ = std::move(uid);
}

void FakeCaptureBackend::setMuted(std::uint32_t deviceID, bool muted) {
  std::lock_guard lock(mutex_);
  muted_[deviceID] = muted;
}

void FakeCaptureBackend::setSystemAudioSource(std::optional<std::string> uid) {
  std::lock_guard lock(mutex_);
  systemSource_ = std::move(uid);
}

void FakeCaptureBackend::setAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void FakeCaptureBackend::setFormat(const std::string& uid, PcmFormat format) {
  std::lock_guard lock(mutex_);
  formats_[uid] = format;
}

void FakeCaptureBackend::failOpening(const std::string& uid, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  if (error) {
    failures_[uid] = *error;
  } else {
    failures_.erase(uid);
  }
}

void FakeCaptureBackend::raise(CaptureBackendEvent event) {
  std::vector<std::function<void(CaptureBackendEvent)>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, listener] : listeners_) targets.push_back(listener);
  }
  for (const auto& target : targets) target(event);
}

std::shared_ptr<FakeCaptureBackend::Stream> FakeCaptureBackend::stream(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(uid);
  return found == streams_.end() ? nullptr : found->second;
}

int FakeCaptureBackend::openCount(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  const auto found = openCounts_.find(uid);
  return found == openCounts_.end() ? 0 : found->second;
}

std::vector<AudioInputDevice> FakeCaptureBackend::inputDevices() {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::inputDevices");
  std::lock_guard lock(mutex_);
  if (!available_) throw Error("FakeCaptureBackend", 1, "The sound server does not answer");
  return devices_;
}

std::optional<std::string> FakeCaptureBackend::defaultInputDeviceUID() {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::defaultInputDeviceUID");
  std::lock_guard lock(mutex_);
  return defaultInput_;
}

std::optional<bool> FakeCaptureBackend::isInputMuted(std::uint32_t deviceID) {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::isInputMuted");
  std::lock_guard lock(mutex_);
  const auto found = muted_.find(deviceID);
  if (found == muted_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> FakeCaptureBackend::systemAudioSourceUID() {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::systemAudioSourceUID");
  std::lock_guard lock(mutex_);
  return systemSource_;
}

bool FakeCaptureBackend::isAvailable() {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::isAvailable");
  std::lock_guard lock(mutex_);
  return available_;
}

std::unique_ptr<platform::CaptureStream> FakeCaptureBackend::openStream(
    const std::string& deviceUID, const std::string&, platform::CaptureStreamCallbacks callbacks) {
  platform::ThreadChecks::assertMayBlock("FakeCaptureBackend::openStream");
  std::lock_guard lock(mutex_);
  ++openCounts_[deviceUID];
  if (const auto failure = failures_.find(deviceUID); failure != failures_.end()) {
    throw Error("FakeCaptureBackend", 2, failure->second);
  }
  std::uint32_t index = 1000;
  bool known = deviceUID == systemSource_;
  for (const auto& device : devices_) {
    if (device.id == deviceUID) {
      index = device.deviceID;
      known = true;
    }
  }
  if (!known) throw Error("FakeCaptureBackend", 3, "No such device: " + deviceUID);
  auto stream = std::make_shared<Stream>();
  stream->uid_ = deviceUID;
  const auto format = formats_.find(deviceUID);
  stream->format_ =
      format != formats_.end() ? format->second : PcmFormat{48000, 1, platform::SampleFormat::float32};
  stream->callbacks_ = std::move(callbacks);
  streams_[deviceUID] = stream;
  return std::make_unique<FakeStreamHandle>(stream, index);
}

int FakeCaptureBackend::addListener(std::function<void(CaptureBackendEvent)> listener) {
  std::lock_guard lock(mutex_);
  const int token = nextToken_++;
  listeners_.emplace(token, std::move(listener));
  return token;
}

void FakeCaptureBackend::removeListener(int token) {
  std::lock_guard lock(mutex_);
  listeners_.erase(token);
}

}  // namespace murmelvane::testing
