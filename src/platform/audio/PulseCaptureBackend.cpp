// The PulseAudio capture backend over PulseAudioClient.
#include "platform/audio/PulseCaptureBackend.h"

#include <pulse/def.h>

#include <algorithm>
#include <map>

#include "platform/SerialQueue.h"
#include "platform/audio/PulseAudioClient.h"

namespace murmelvane::platform {

namespace {

class PulseCaptureStream : public CaptureStream {
 public:
  PulseCaptureStream(std::shared_ptr<PulseAudioClient> client, std::unique_ptr<PulseAudioRecordStream> stream,
                     PcmFormat format)
      : client_(std::move(client)), stream_(std::move(stream)), format_(format) {}
  ~PulseCaptureStream() override { stream_.reset(); }

  PcmFormat format() const override { return format_; }
  std::uint32_t deviceID() const override { return stream_->sourceIndex(); }
  std::string deviceUID() const override { return stream_->sourceName(); }
  bool isRunning() const override { return stream_->isRunning(); }

 private:
  // Declared first so that it outlives the stream.
  std::shared_ptr<PulseAudioClient> client_;
  std::unique_ptr<PulseAudioRecordStream> stream_;
  PcmFormat format_;
};

AudioInputDevice deviceOf(const PulseAudioSource& source) {
  return AudioInputDevice{source.name, source.index,
                          source.description.empty() ? source.name : source.description,
                          source.formFactor.value_or("") == "internal"};
}

}  // namespace

struct PulseCaptureBackend::Shared {
  explicit Shared(std::string name) : applicationName(std::move(name)) {}

  const std::string applicationName;
  std::mutex mutex;
  std::shared_ptr<PulseAudioClient> client;
  int clientHandler = 0;
  std::map<int, std::function<void(CaptureBackendEvent)>> listeners;
  int nextToken = 1;
  std::optional<PulseAudioServerInfo> lastDefaults;
  // Events are handed on from the server's thread and delivered here, where the server may be
  // asked about them.
  SerialQueue events{"PulseAudio events"};

  void deliver(CaptureBackendEvent event) {
    std::vector<std::function<void(CaptureBackendEvent)>> targets;
    {
      std::lock_guard lock(mutex);
      for (const auto& [token, listener] : listeners) targets.push_back(listener);
    }
    for (const auto& target : targets) target(event);
  }

  // On the events queue: compares the server's defaults with the last ones seen.
  void checkDefaults() {
    std::shared_ptr<PulseAudioClient> current;
    {
      std::lock_guard lock(mutex);
      current = client;
    }
    if (!current) return;
    PulseAudioServerInfo info;
    try {
      info = current->serverInfo();
    } catch (const Error&) {
      return;
    }
    std::optional<PulseAudioServerInfo> previous;
    {
      std::lock_guard lock(mutex);
      previous = lastDefaults;
      lastDefaults = info;
    }
    if (!previous) return;
    if (previous->defaultSourceName != info.defaultSourceName)
      deliver(CaptureBackendEvent::defaultInputChanged);
    if (previous->defaultSinkName != info.defaultSinkName) deliver(CaptureBackendEvent::defaultOutputChanged);
  }

  // The connected client, connecting or reconnecting first. Throws PulseAudioError.
  static std::shared_ptr<PulseAudioClient> connected(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    if (self->client && self->client->isConnected()) return self->client;
    std::shared_ptr<PulseAudioClient> fresh = PulseAudioClient::connect(self->applicationName);
    std::weak_ptr<Shared> weak = self;
    self->clientHandler = fresh->addEventHandler([weak](const PulseAudioEvent& event) {
      auto shared = weak.lock();
      if (!shared) return;
      using Facility = PulseAudioEvent::Facility;
      using Type = PulseAudioEvent::Type;
      if (event.facility == Facility::connection) {
        shared->events.async([weak] {
          if (auto s = weak.lock()) s->deliver(CaptureBackendEvent::serverLost);
        });
      } else if (event.facility == Facility::source && event.type != Type::changed) {
        shared->events.async([weak] {
          if (auto s = weak.lock()) s->deliver(CaptureBackendEvent::devicesChanged);
        });
      } else if (event.facility == Facility::server ||
                 (event.facility == Facility::sink && event.type != Type::changed)) {
        shared->events.async([weak] {
          if (auto s = weak.lock()) s->checkDefaults();
        });
      }
    });
    self->client = fresh;
    self->lastDefaults.reset();
    lock.unlock();
    // The baseline against which later default changes are recognised.
    self->events.async([weak] {
      if (auto s = weak.lock()) s->checkDefaults();
    });
    return fresh;
  }
};

PulseCaptureBackend::PulseCaptureBackend(std::string applicationName)
    : shared_(std::make_shared<Shared>(std::move(applicationName))) {}

PulseCaptureBackend::~PulseCaptureBackend() {
  std::shared_ptr<PulseAudioClient> client;
  int handler = 0;
  {
    std::lock_guard lock(shared_->mutex);
    client = shared_->client;
    handler = shared_->clientHandler;
    shared_->listeners.clear();
  }
  if (client && handler != 0) client->removeEventHandler(handler);
}

std::shared_ptr<PulseAudioClient> PulseCaptureBackend::client() {
  return Shared::connected(shared_);
}

std::vector<AudioInputDevice> PulseCaptureBackend::inputDevices() {
  std::vector<AudioInputDevice> devices;
  for (const auto& source : client()->listSources()) {
    if (!source.isMonitor) devices.push_back(deviceOf(source));
  }
  return devices;
}

std::optional<std::string> PulseCaptureBackend::defaultInputDeviceUID() {
  const auto info = client()->serverInfo();
  if (info.defaultSourceName.empty()) return std::nullopt;
  return info.defaultSourceName;
}

std::optional<bool> PulseCaptureBackend::isInputMuted(std::uint32_t deviceID) {
  try {
    for (const auto& source : client()->listSources()) {
      if (source.index == deviceID) return source.muted;
    }
  } catch (const Error&) {
  }
  return std::nullopt;
}

std::optional<std::string> PulseCaptureBackend::systemAudioSourceUID() {
  auto connection = client();
  const auto info = connection->serverInfo();
  if (info.defaultSinkName.empty()) return std::nullopt;
  for (const auto& sink : connection->listSinks()) {
    if (sink.name == info.defaultSinkName && !sink.monitorSourceName.empty()) return sink.monitorSourceName;
  }
  return std::nullopt;
}

bool PulseCaptureBackend::isAvailable() {
  try {
    return client()->isConnected();
  } catch (const Error&) {
    return false;
  }
}

std::unique_ptr<CaptureStream> PulseCaptureBackend::openStream(const std::string& deviceUID,
                                                               const std::string& streamName,
                                                               CaptureStreamCallbacks callbacks) {
  return open(deviceUID, streamName, std::move(callbacks), 0, 0);
}

std::unique_ptr<CaptureStream> PulseCaptureBackend::openStreamAt(const std::string& deviceUID,
                                                                 const std::string& streamName,
                                                                 CaptureStreamCallbacks callbacks,
                                                                 std::uint32_t sampleRate, std::uint8_t channels) {
  return open(deviceUID, streamName, std::move(callbacks), sampleRate, channels);
}

std::unique_ptr<CaptureStream> PulseCaptureBackend::open(const std::string& deviceUID,
                                                         const std::string& streamName,
                                                         CaptureStreamCallbacks callbacks,
                                                         std::uint32_t requestedRate, std::uint8_t requestedChannels) {
  auto connection = client();
  const auto sources = connection->listSources();
  const auto source =
      std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.name == deviceUID; });
  if (source == sources.end()) {
    throw PulseAudioError(PA_ERR_NOENTITY, "Could not record from \"" + deviceUID + "\": no such device");
  }
  // The device's own rate and channels unless others were asked for: then the server converts.
  const std::uint32_t rate =
      requestedRate > 0 ? requestedRate : (source->sampleSpec.rate > 0 ? source->sampleSpec.rate : 48000);
  const auto channels = static_cast<std::uint8_t>(
      std::clamp<int>(requestedChannels > 0 ? requestedChannels : source->sampleSpec.channels, 1, 8));
  const PcmFormat format{static_cast<double>(rate), channels, SampleFormat::float32};

  PulseAudioRecordStream::Callbacks streamCallbacks;
  auto onBuffer = std::move(callbacks.onBuffer);
  streamCallbacks.onData = [format, onBuffer](const void* data, std::size_t bytes) {
    if (onBuffer) onBuffer(PcmBuffer::fromBytes(format, data, bytes));
  };
  streamCallbacks.onEnded = std::move(callbacks.onEnded);
  auto changed = std::move(callbacks.onConfigurationChanged);
  streamCallbacks.onSuspended = [changed](bool) {
    if (changed) changed();
  };
  streamCallbacks.onMoved = [changed] {
    if (changed) changed();
  };
  auto stream = connection->openRecordStream(deviceUID, rate, channels, framesPerRead(rate), streamName,
                                             std::move(streamCallbacks));
  return std::make_unique<PulseCaptureStream>(connection, std::move(stream), format);
}

int PulseCaptureBackend::addListener(std::function<void(CaptureBackendEvent)> listener) {
  int token = 0;
  {
    std::lock_guard lock(shared_->mutex);
    token = shared_->nextToken++;
    shared_->listeners.emplace(token, std::move(listener));
  }
  // Events need a connection to arrive. It is made on the events queue: the caller may be the
  // main thread, which never waits for the sound server.
  std::weak_ptr<Shared> weak = shared_;
  shared_->events.async([weak] {
    auto shared = weak.lock();
    if (!shared) return;
    try {
      Shared::connected(shared);
    } catch (const Error&) {
    }
  });
  return token;
}

void PulseCaptureBackend::removeListener(int token) {
  std::lock_guard lock(shared_->mutex);
  shared_->listeners.erase(token);
}

}  // namespace murmelvane::platform
