// The system-audio stream on the default output's monitor.
#include "app/audio/SystemAudioCapture.h"

#include "platform/Log.h"

namespace murmelvane::app {

namespace {

const platform::Log& systemAudioLog() {
  static const platform::Log instance("SystemAudio", "SystemAudio");
  return instance;
}

}  // namespace

struct SystemAudioCapture::State {
  mutable std::mutex lock;
  std::unique_ptr<platform::CaptureStream> stream;
  bool isRunning = false;
  bool isStopped = false;
  std::function<void(platform::PcmBuffer)> onAudioData;
  std::function<void(const std::string&)> onError;
  long long callbackCount = 0;
  long long droppedSampleBuffers = 0;
};

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<platform::CaptureBackend> backend,
                                       std::uint32_t sampleRate, std::uint8_t channels)
    : backend_(std::move(backend)), sampleRate_(sampleRate), channels_(channels), state_(std::make_shared<State>()) {}

SystemAudioCapture::~SystemAudioCapture() {
  stop();
}

void SystemAudioCapture::setOnAudioData(std::function<void(platform::PcmBuffer)> callback) {
  std::lock_guard lock(state_->lock);
  state_->onAudioData = std::move(callback);
}

void SystemAudioCapture::setOnError(std::function<void(const std::string&)> callback) {
  std::lock_guard lock(state_->lock);
  state_->onError = std::move(callback);
}

bool SystemAudioCapture::requestPermission(platform::CaptureBackend& backend) {
  try {
    return backend.isAvailable() && backend.systemAudioSourceUID().has_value();
  } catch (const Error&) {
    return false;
  }
}

void SystemAudioCapture::start() {
  {
    std::lock_guard lock(state_->lock);
    if (state_->isRunning || state_->isStopped) return;
  }
  systemAudioLog().info("Starting system audio capture on the default output's monitor...");
  const auto source = backend_->systemAudioSourceUID();
  if (!source) throw SystemAudioError::noOutput();
  {
    std::lock_guard lock(state_->lock);
    if (state_->isRunning || state_->isStopped) return;
  }
  std::weak_ptr<State> weak = state_;
  platform::CaptureStreamCallbacks callbacks;
  callbacks.onBuffer = [weak](platform::PcmBuffer buffer) {
    auto state = weak.lock();
    if (!state) return;
    std::function<void(platform::PcmBuffer)> callback;
    {
      std::lock_guard lock(state->lock);
      if (state->isStopped || !state->onAudioData) return;
      ++state->callbackCount;
      if (buffer.frameCount() == 0) {
        ++state->droppedSampleBuffers;
        return;
      }
      callback = state->onAudioData;
    }
    callback(std::move(buffer));
  };
  callbacks.onEnded = [weak](const std::string& reason) {
    auto state = weak.lock();
    if (!state) return;
    systemAudioLog().error("Stream stopped with error: " + reason);
    std::function<void(const std::string&)> callback;
    {
      std::lock_guard lock(state->lock);
      state->isRunning = false;
      if (!state->isStopped) callback = state->onError;
    }
    if (callback) callback(reason);
  };
  auto stream = sampleRate_ > 0 ? backend_->openStreamAt(*source, "Murmelvane system audio", std::move(callbacks),
                                                        sampleRate_, channels_)
                                : backend_->openStream(*source, "Murmelvane system audio", std::move(callbacks));
  {
    std::lock_guard lock(state_->lock);
    if (!state_->isStopped) {
      state_->stream = std::move(stream);
      state_->isRunning = true;
      systemAudioLog().info("Recording started on " + *source);
      return;
    }
  }
  // stop() came while the stream was starting: close the late stream again.
  stream.reset();
  systemAudioLog().info("Start finished after the capture was abandoned; stopped it");
}

void SystemAudioCapture::stop() {
  std::unique_ptr<platform::CaptureStream> stream;
  bool wasRunning = false;
  {
    std::lock_guard lock(state_->lock);
    wasRunning = state_->isRunning;
    stream = std::move(state_->stream);
    state_->isStopped = true;
    state_->isRunning = false;
  }
  if (wasRunning) systemAudioLog().info("Stopping...");
  stream.reset();
}

bool SystemAudioCapture::isRunning() const {
  std::lock_guard lock(state_->lock);
  return state_->isRunning;
}

long long SystemAudioCapture::droppedSampleBufferCount() const {
  std::lock_guard lock(state_->lock);
  return state_->droppedSampleBuffers;
}

}  // namespace murmelvane::app
