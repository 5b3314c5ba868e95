// The PulseAudio client over a threaded main loop. Every public call locks the loop, starts a
// request, and waits on the loop's condition until the request's own completion flag is set;
// callbacks run on the loop thread with the lock held and only store results and signal.
#include "platform/audio/PulseAudioClient.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/ThreadChecks.h"

namespace murmelvane::platform {

namespace {

class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

std::string text(const char* value) {
  return value != nullptr ? value : "";
}

std::optional<std::string> property(const pa_proplist* properties, const char* key) {
  const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

PulseAudioSampleSpec sampleSpecOf(const pa_sample_spec& format) {
  return PulseAudioSampleSpec{text(pa_sample_format_to_string(format.format)), format.rate, format.channels};
}

// Loop-thread callbacks: they run with the loop lock held and wake every waiting caller, each of
// which re-checks its own condition.
void signalLoop(pa_threaded_mainloop* loop) {
  pa_threaded_mainloop_signal(loop, 0);
}

void operationStateChanged(pa_operation*, void* loop) {
  signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

void streamChanged(pa_stream*, void* loop) {
  signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

void streamReadable(pa_stream*, size_t, void* loop) {
  signalLoop(static_cast<pa_threaded_mainloop*>(loop));
}

struct Timer {
  pa_threaded_mainloop* loop = nullptr;
  pa_time_event* event = nullptr;
  bool fired = false;
};

void timerFired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userData) {
  auto& timer = *static_cast<Timer*>(userData);
  timer.fired = true;
  signalLoop(timer.loop);
}

// A one-shot timer on the loop; freed under the lock when it goes out of scope.
class ScopedTimer {
 public:
  ScopedTimer(pa_threaded_mainloop* loop, pa_context* context, std::chrono::milliseconds after) {
    timer_.loop = loop;
    const auto delay = static_cast<pa_usec_t>(std::max<std::int64_t>(after.count(), 0)) * PA_USEC_PER_MSEC;
    timer_.event = pa_context_rttime_new(context, pa_rtclock_now() + delay, timerFired, &timer_);
  }
  ~ScopedTimer() {
    if (timer_.event != nullptr) pa_threaded_mainloop_get_api(timer_.loop)->time_free(timer_.event);
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;
  bool fired() const { return timer_.fired; }

 private:
  Timer timer_;
};

}  // namespace

PulseAudioError::PulseAudioError(int code, std::string description)
    : Error(domainName, code, std::move(description)) {}

struct PulseAudioClient::Impl {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // Event handlers: touched only with the loop lock held.
  std::map<int, std::function<void(const PulseAudioEvent&)>> handlers;
  int nextHandlerToken = 1;
  bool subscribed = false;
  bool lostReported = false;

  // Loop thread, lock held.
  void deliver(const PulseAudioEvent& event) {
    for (const auto& [token, handler] : handlers) handler(event);
  }

  static void stateChanged(pa_context* context, void* userData) {
    auto* impl = static_cast<Impl*>(userData);
    const auto state = pa_context_get_state(context);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && !impl->lostReported) {
      impl->lostReported = true;
      impl->deliver(PulseAudioEvent{PulseAudioEvent::Facility::connection, PulseAudioEvent::Type::lost, 0});
    }
    signalLoop(impl->loop);
  }

  static void subscriptionEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                void* userData) {
    auto* impl = static_cast<Impl*>(userData);
    PulseAudioEvent event;
    event.index = index;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
      case PA_SUBSCRIPTION_EVENT_SOURCE:
        event.facility = PulseAudioEvent::Facility::source;
        break;
      case PA_SUBSCRIPTION_EVENT_SINK:
        event.facility = PulseAudioEvent::Facility::sink;
        break;
      case PA_SUBSCRIPTION_EVENT_SERVER:
        event.facility = PulseAudioEvent::Facility::server;
        break;
      default:
        return;
    }
    switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
      case PA_SUBSCRIPTION_EVENT_NEW:
        event.type = PulseAudioEvent::Type::added;
        break;
      case PA_SUBSCRIPTION_EVENT_REMOVE:
        event.type = PulseAudioEvent::Type::removed;
        break;
      default:
        event.type = PulseAudioEvent::Type::changed;
        break;
    }
    impl->deliver(event);
  }

  ~Impl() {
    if (loop == nullptr) return;
    {
      LoopLock lock(loop);
      if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
      }
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }

  // Lock held.
  PulseAudioError errorFromContext(const std::string& what) const {
    const int code = context != nullptr ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return PulseAudioError(code, what + ": " + text(pa_strerror(code)));
  }

  // Lock held. Throws unless the connection is usable.
  void requireReady(const std::string& what) const {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) throw errorFromContext(what);
  }

  // Lock held; waits (releasing the lock meanwhile) until the operation ends or the connection fails.
  void await(pa_operation* operation, const std::string& what) {
    ThreadChecks::assertMayBlock("Sound server request");
    if (operation == nullptr) throw errorFromContext(what);
    pa_operation_set_state_callback(operation, operationStateChanged, loop);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        throw errorFromContext(what);
      }
      pa_threaded_mainloop_wait(loop);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (!done) throw errorFromContext(what);
  }
};

std::unique_ptr<PulseAudioClient> PulseAudioClient::connect(std::string_view appName,
                                                            std::chrono::milliseconds timeout) {
  ThreadChecks::assertMayBlock("Sound server connection");
  auto impl = std::make_unique<Impl>();
  impl->loop = pa_threaded_mainloop_new();
  if (impl->loop == nullptr) throw PulseAudioError(PA_ERR_INTERNAL, "Could not create the audio main loop.");
  const std::string name(appName);

  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.c_str());
  impl->context =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(impl->loop), name.c_str(), properties);
  pa_proplist_free(properties);
  if (impl->context == nullptr) throw PulseAudioError(PA_ERR_INTERNAL, "Could not create the audio context.");
  pa_context_set_state_callback(impl->context, Impl::stateChanged, impl.get());

  if (pa_threaded_mainloop_start(impl->loop) < 0) {
    throw PulseAudioError(PA_ERR_INTERNAL, "Could not start the audio main loop.");
  }
  {
    LoopLock lock(impl->loop);
    // Never start a server of our own: a missing one is an answer the caller needs to see.
    if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      throw impl->errorFromContext("Could not connect to the sound server");
    }
    ScopedTimer timer(impl->loop, impl->context, timeout);
    while (true) {
      const auto state = pa_context_get_state(impl->context);
      if (state == PA_CONTEXT_READY) break;
      if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        throw impl->errorFromContext("Could not connect to the sound server");
      }
      if (timer.fired()) {
        throw PulseAudioError(PA_ERR_TIMEOUT,
                              "Could not connect to the sound server: " + text(pa_strerror(PA_ERR_TIMEOUT)));
      }
      pa_threaded_mainloop_wait(impl->loop);
    }
  }
  return std::unique_ptr<PulseAudioClient>(new PulseAudioClient(std::move(impl)));
}

PulseAudioClient::PulseAudioClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PulseAudioClient::~PulseAudioClient() = default;

PulseAudioServerInfo PulseAudioClient::serverInfo() {
  struct Request {
    pa_threaded_mainloop* loop;
    PulseAudioServerInfo info;
  } request{impl_->loop, {}};
  LoopLock lock(impl_->loop);
  impl_->requireReady("Could not read the sound server's settings");
  auto* operation = pa_context_get_server_info(
      impl_->context,
      [](pa_context*, const pa_server_info* info, void* userData) {
        auto& request = *static_cast<Request*>(userData);
        if (info != nullptr) {
          request.info = PulseAudioServerInfo{text(info->default_sink_name), text(info->default_source_name),
                                              text(info->server_name), text(info->server_version)};
        }
        signalLoop(request.loop);
      },
      &request);
  impl_->await(operation, "Could not read the sound server's settings");
  return request.info;
}

std::vector<PulseAudioSource> PulseAudioClient::listSources() {
  struct Request {
    pa_threaded_mainloop* loop;
    std::vector<PulseAudioSource> sources;
  } request{impl_->loop, {}};
  LoopLock lock(impl_->loop);
  impl_->requireReady("Could not list the audio sources");
  auto* operation = pa_context_get_source_info_list(
      impl_->context,
      [](pa_context*, const pa_source_info* info, int endOfList, void* userData) {
        auto& request = *static_cast<Request*>(userData);
        if (endOfList == 0 && info != nullptr) {
          PulseAudioSource source;
          source.index = info->index;
          source.name = text(info->name);
          source.description = text(info->description);
          source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
          if (source.isMonitor) source.monitorOfSink = info->monitor_of_sink;
          source.formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
          source.sampleSpec = sampleSpecOf(info->sample_spec);
          source.muted = info->mute != 0;
          request.sources.push_back(std::move(source));
        }
        signalLoop(request.loop);
      },
      &request);
  impl_->await(operation, "Could not list the audio sources");
  return std::move(request.sources);
}

std::vector<PulseAudioSink> PulseAudioClient::listSinks() {
  struct Request {
    pa_threaded_mainloop* loop;
    std::vector<PulseAudioSink> sinks;
  } request{impl_->loop, {}};
  LoopLock lock(impl_->loop);
  impl_->requireReady("Could not list the audio outputs");
  auto* operation = pa_context_get_sink_info_list(
      impl_->context,
      [](pa_context*, const pa_sink_info* info, int endOfList, void* userData) {
        auto& request = *static_cast<Request*>(userData);
        if (endOfList == 0 && info != nullptr) {
          PulseAudioSink sink;
          sink.index = info->index;
          sink.name = text(info->name);
          sink.description = text(info->description);
          sink.monitorSourceName = text(info->monitor_source_name);
          sink.formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
          sink.sampleSpec = sampleSpecOf(info->sample_spec);
          request.sinks.push_back(std::move(sink));
        }
        signalLoop(request.loop);
      },
      &request);
  impl_->await(operation, "Could not list the audio outputs");
  return std::move(request.sinks);
}

std::vector<float> PulseAudioClient::recordSamples(const std::string& sourceName, std::uint32_t sampleRate,
                                                   std::uint8_t channels,
                                                   std::chrono::milliseconds duration) {
  ThreadChecks::assertMayBlock("Sound server recording");
  const std::string what = "Could not record from " + (sourceName.empty() ? std::string("the default source")
                                                                          : "\"" + sourceName + "\"");
  const pa_sample_spec streamFormat{PA_SAMPLE_FLOAT32NE, sampleRate, channels};
  if (pa_sample_spec_valid(&streamFormat) == 0 || duration.count() <= 0) {
    throw PulseAudioError(PA_ERR_INVALID, what + ": " + text(pa_strerror(PA_ERR_INVALID)));
  }
  const auto frames = static_cast<std::size_t>(static_cast<std::uint64_t>(sampleRate) *
                                               static_cast<std::uint64_t>(duration.count()) / 1000);
  const std::size_t wanted = frames * channels;
  std::vector<float> samples;
  samples.reserve(wanted);

  LoopLock lock(impl_->loop);
  impl_->requireReady(what);
  pa_stream* stream = pa_stream_new(impl_->context, "Murmelvane level probe", &streamFormat, nullptr);
  if (stream == nullptr) throw impl_->errorFromContext(what);
  struct StreamGuard {
    pa_stream* stream;
    ~StreamGuard() {
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      if (pa_stream_get_state(stream) == PA_STREAM_READY ||
          pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        pa_stream_disconnect(stream);
      }
      pa_stream_unref(stream);
    }
  } guard{stream};
  pa_stream_set_state_callback(stream, streamChanged, impl_->loop);
  pa_stream_set_read_callback(stream, streamReadable, impl_->loop);

  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &streamFormat));
  // DONT_MOVE: a probe of one source must fail rather than quietly measure another.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream, sourceName.empty() ? nullptr : sourceName.c_str(), &attributes,
                               flags) < 0) {
    throw impl_->errorFromContext(what);
  }

  ScopedTimer timer(impl_->loop, impl_->context, duration + std::chrono::seconds(5));
  while (samples.size() < wanted) {
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) throw impl_->errorFromContext(what);
    if (state == PA_STREAM_READY) {
      while (samples.size() < wanted && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0) throw impl_->errorFromContext(what);
        if (length == 0) break;
        // A hole (data == nullptr) is audio the server lost; it carries no samples.
        if (data != nullptr) {
          const auto* floats = static_cast<const float*>(data);
          const std::size_t count = std::min(length / sizeof(float), wanted - samples.size());
          samples.insert(samples.end(), floats, floats + count);
        }
        pa_stream_drop(stream);
      }
      if (samples.size() >= wanted) break;
    }
    if (timer.fired()) {
      throw PulseAudioError(PA_ERR_TIMEOUT, what + ": " + text(pa_strerror(PA_ERR_TIMEOUT)));
    }
    if (pa_context_get_state(impl_->context) != PA_CONTEXT_READY) throw impl_->errorFromContext(what);
    pa_threaded_mainloop_wait(impl_->loop);
  }
  return samples;
}

bool PulseAudioClient::isConnected() const {
  LoopLock lock(impl_->loop);
  return pa_context_get_state(impl_->context) == PA_CONTEXT_READY;
}

int PulseAudioClient::addEventHandler(std::function<void(const PulseAudioEvent&)> handler) {
  LoopLock lock(impl_->loop);
  const int token = impl_->nextHandlerToken++;
  impl_->handlers.emplace(token, std::move(handler));
  if (!impl_->subscribed && pa_context_get_state(impl_->context) == PA_CONTEXT_READY) {
    pa_context_set_subscribe_callback(impl_->context, Impl::subscriptionEvent, impl_.get());
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    auto* operation = pa_context_subscribe(impl_->context, mask, nullptr, nullptr);
    if (operation != nullptr) {
      pa_operation_unref(operation);
      impl_->subscribed = true;
    }
  }
  return token;
}

void PulseAudioClient::removeEventHandler(int token) {
  LoopLock lock(impl_->loop);
  impl_->handlers.erase(token);
}

struct PulseAudioRecordStream::State {
  pa_threaded_mainloop* loop = nullptr;
  pa_stream* stream = nullptr;
  Callbacks callbacks;
  PulseAudioSampleSpec sampleSpec;
  std::uint32_t sourceIndex = 0;
  std::string sourceName;
  bool ready = false;
  bool ended = false;
  bool closing = false;

  // Loop thread, lock held.
  static void stateChanged(pa_stream* stream, void* userData) {
    auto* state = static_cast<State*>(userData);
    const auto streamState = pa_stream_get_state(stream);
    if (streamState == PA_STREAM_READY) state->ready = true;
    if ((streamState == PA_STREAM_FAILED || streamState == PA_STREAM_TERMINATED) && !state->ended) {
      state->ended = true;
      if (state->ready && !state->closing && state->callbacks.onEnded) {
        const int code = pa_context_errno(pa_stream_get_context(stream));
        state->callbacks.onEnded(streamState == PA_STREAM_FAILED ? text(pa_strerror(code))
                                                                 : std::string("the stream was ended"));
      }
    }
    signalLoop(state->loop);
  }

  static void readable(pa_stream* stream, size_t, void* userData) {
    auto* state = static_cast<State*>(userData);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t length = 0;
      if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) break;
      // A hole (data == nullptr) is audio the server lost; it carries no samples.
      if (data != nullptr && state->callbacks.onData) state->callbacks.onData(data, length);
      pa_stream_drop(stream);
    }
  }

  static void suspended(pa_stream* stream, void* userData) {
    auto* state = static_cast<State*>(userData);
    if (state->callbacks.onSuspended) state->callbacks.onSuspended(pa_stream_is_suspended(stream) == 1);
  }

  static void moved(pa_stream*, void* userData) {
    auto* state = static_cast<State*>(userData);
    if (state->callbacks.onMoved) state->callbacks.onMoved();
  }

  // Lock held.
  void release() {
    if (stream == nullptr) return;
    closing = true;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    const auto streamState = pa_stream_get_state(stream);
    if (streamState == PA_STREAM_READY || streamState == PA_STREAM_CREATING) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
};

PulseAudioRecordStream::PulseAudioRecordStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

PulseAudioRecordStream::~PulseAudioRecordStream() {
  LoopLock lock(state_->loop);
  state_->release();
}

const PulseAudioSampleSpec& PulseAudioRecordStream::sampleSpec() const {
  return state_->sampleSpec;
}

std::uint32_t PulseAudioRecordStream::sourceIndex() const {
  return state_->sourceIndex;
}

const std::string& PulseAudioRecordStream::sourceName() const {
  return state_->sourceName;
}

bool PulseAudioRecordStream::isRunning() const {
  LoopLock lock(state_->loop);
  return state_->stream != nullptr && !state_->ended &&
         pa_stream_get_state(state_->stream) == PA_STREAM_READY;
}

std::unique_ptr<PulseAudioRecordStream> PulseAudioClient::openRecordStream(
    const std::string& sourceName, std::uint32_t sampleRate, std::uint8_t channels,
    std::uint32_t framesPerRead, const std::string& streamName, PulseAudioRecordStream::Callbacks callbacks,
    std::chrono::milliseconds timeout) {
  ThreadChecks::assertMayBlock("Sound server stream");
  const std::string what = "Could not record from \"" + sourceName + "\"";
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, sampleRate, channels};
  if (pa_sample_spec_valid(&format) == 0 || sourceName.empty()) {
    throw PulseAudioError(PA_ERR_INVALID, what + ": " + text(pa_strerror(PA_ERR_INVALID)));
  }
  auto state = std::make_unique<PulseAudioRecordStream::State>();
  state->loop = impl_->loop;
  state->callbacks = std::move(callbacks);
  state->sampleSpec = sampleSpecOf(format);

  LoopLock lock(impl_->loop);
  impl_->requireReady(what);
  state->stream = pa_stream_new(impl_->context, streamName.c_str(), &format, nullptr);
  if (state->stream == nullptr) throw impl_->errorFromContext(what);
  // From here on the state must be released on every path.
  struct Guard {
    PulseAudioRecordStream::State* state;
    ~Guard() {
      if (state != nullptr) state->release();
    }
  } guard{state.get()};
  pa_stream_set_state_callback(state->stream, PulseAudioRecordStream::State::stateChanged, state.get());
  pa_stream_set_read_callback(state->stream, PulseAudioRecordStream::State::readable, state.get());
  pa_stream_set_suspended_callback(state->stream, PulseAudioRecordStream::State::suspended, state.get());
  pa_stream_set_moved_callback(state->stream, PulseAudioRecordStream::State::moved, state.get());

  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize =
      static_cast<std::uint32_t>(std::max<std::uint32_t>(framesPerRead, 1) * pa_frame_size(&format));
  // DONT_MOVE: the recorder decides which device it records; a source that goes away ends the
  // stream instead of silently carrying on elsewhere.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(state->stream, sourceName.c_str(), &attributes, flags) < 0) {
    throw impl_->errorFromContext(what);
  }
  ScopedTimer timer(impl_->loop, impl_->context, timeout);
  while (true) {
    const auto streamState = pa_stream_get_state(state->stream);
    if (streamState == PA_STREAM_READY) break;
    if (streamState == PA_STREAM_FAILED || streamState == PA_STREAM_TERMINATED)
      throw impl_->errorFromContext(what);
    if (timer.fired()) throw PulseAudioError(PA_ERR_TIMEOUT, what + ": " + text(pa_strerror(PA_ERR_TIMEOUT)));
    if (pa_context_get_state(impl_->context) != PA_CONTEXT_READY) throw impl_->errorFromContext(what);
    pa_threaded_mainloop_wait(impl_->loop);
  }
  state->sourceIndex = pa_stream_get_device_index(state->stream);
  const char* device = pa_stream_get_device_name(state->stream);
  state->sourceName = device != nullptr ? device : sourceName;
  if (const pa_sample_spec* actual = pa_stream_get_sample_spec(state->stream))
    state->sampleSpec = sampleSpecOf(*actual);
  guard.state = nullptr;
  return std::unique_ptr<PulseAudioRecordStream>(new PulseAudioRecordStream(std::move(state)));
}

}  // namespace murmelvane::platform
