// The PulseAudio client over a threaded main loop. Every public call locks the loop, starts a
// request, and waits on the loop's condition until the request's own completion flag is set;
// callbacks run on the loop thread with the lock held and only store results and signal.
#include "platform/audio/PulseAudioClient.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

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

void contextStateChanged(pa_context*, void* loop) {
  signalLoop(static_cast<pa_threaded_mainloop*>(loop));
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
  pa_context_set_state_callback(impl->context, contextStateChanged, impl->loop);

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

}  // namespace murmelvane::platform
