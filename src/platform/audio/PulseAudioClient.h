// A small PulseAudio client: connection, server defaults, the lists of sources and sinks, a
// blocking capture of a few samples from a source (for device probes and tests), record streams
// that deliver as the server does, and the server's change events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace murmelvane::platform {

// Failures of the sound server connection or of a request to it. The code is PulseAudio's error
// number (PA_ERR_*).
class PulseAudioError : public Error {
 public:
  static constexpr const char* domainName = "PulseAudio";
  PulseAudioError(int code, std::string description);
};

struct PulseAudioSampleSpec {
  std::string format;  // PulseAudio's name, e.g. "float32le", "s16le"
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
};

struct PulseAudioServerInfo {
  std::string defaultSinkName;    // "" when the server names none
  std::string defaultSourceName;  // "" when the server names none
  std::string serverName;
  std::string serverVersion;
};

struct PulseAudioSource {
  std::uint32_t index = 0;
  std::string name;
  std::string description;
  // A monitor carries what a sink plays; it is never a microphone.
  bool isMonitor = false;
  std::optional<std::uint32_t> monitorOfSink;  // the sink's index, for monitors
  std::optional<std::string> formFactor;       // "device.form_factor" ("internal", "headset", ...)
  PulseAudioSampleSpec sampleSpec;
  bool muted = false;
};

struct PulseAudioSink {
  std::uint32_t index = 0;
  std::string name;
  std::string description;
  std::string monitorSourceName;
  std::optional<std::string> formFactor;
  PulseAudioSampleSpec sampleSpec;
};

// A change reported by the server's subscription (or the connection itself ending).
struct PulseAudioEvent {
  enum class Facility { source, sink, server, connection };
  enum class Type { added, removed, changed, lost };
  Facility facility = Facility::server;
  Type type = Type::changed;
  std::uint32_t index = 0;
};

// A record stream opened by PulseAudioClient::openRecordStream. Its callbacks run on the client's
// main loop thread with the loop lock held: they must copy what they need and return at once, and
// must never call the client or destroy the stream.
class PulseAudioRecordStream {
 public:
  struct Callbacks {
    // Interleaved 32-bit float samples at the stream's own rate and channel layout, as the server
    // delivers them.
    std::function<void(const void* data, std::size_t bytes)> onData;
    // The stream ended without being closed (its source was removed, the server failed); once.
    std::function<void(const std::string& reason)> onEnded;
    std::function<void(bool suspended)> onSuspended;
    std::function<void()> onMoved;
  };

  // Disconnects; when it returns no callback runs any more. Blocks on the loop lock; must not run
  // on the loop thread. Must run before the client that opened the stream is destroyed.
  ~PulseAudioRecordStream();
  PulseAudioRecordStream(const PulseAudioRecordStream&) = delete;
  PulseAudioRecordStream& operator=(const PulseAudioRecordStream&) = delete;

  const PulseAudioSampleSpec& sampleSpec() const;
  std::uint32_t sourceIndex() const;
  const std::string& sourceName() const;
  // Connected and delivering (not failed, not ended). Takes the loop lock.
  bool isRunning() const;

 private:
  friend class PulseAudioClient;
  struct State;
  explicit PulseAudioRecordStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Owns a threaded main loop and one context. Threading contract for every member function:
// it blocks the calling thread until the server answered (or the connection failed); it takes the
// main loop's lock itself and holds none on return; it must not be called from the main loop's own
// thread (that is, from inside a PulseAudio callback), which would deadlock. Calls from several
// threads are serialised by that lock. Only record streams and event handlers
// call back into caller code, on the loop thread, as their declarations say.
class PulseAudioClient {
 public:
  // Connects to the server that the environment names (PULSE_SERVER, the client configuration or
  // the user's runtime folder), never starting one. Blocks up to `timeout`; throws PulseAudioError
  // when no server answers, it refuses us, or the time runs out.
  static std::unique_ptr<PulseAudioClient> connect(
      std::string_view appName, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Disconnects and stops the main loop thread. Blocks until that thread has ended; must not run on it.
  ~PulseAudioClient();
  PulseAudioClient(const PulseAudioClient&) = delete;
  PulseAudioClient& operator=(const PulseAudioClient&) = delete;

  // Blocks for one round trip. Throws PulseAudioError when the connection failed.
  PulseAudioServerInfo serverInfo();
  // Blocks for one round trip; in the server's order. Throws PulseAudioError when the connection failed.
  std::vector<PulseAudioSource> listSources();
  std::vector<PulseAudioSink> listSinks();

  // Records `duration` of audio from the named source ("" for the default source) as interleaved
  // 32-bit float samples at `sampleRate` with `channels` channels (the server converts). Blocks for
  // about `duration`; gives up with PulseAudioError when the source does not exist, the stream
  // fails, or no data has come `duration` plus five seconds after the start.
  std::vector<float> recordSamples(const std::string& sourceName, std::uint32_t sampleRate,
                                   std::uint8_t channels, std::chrono::milliseconds duration);

  // Opens a record stream on the named source, 32-bit float at the given rate and channel count,
  // delivering about `framesPerRead` frames at a time, never moved to another source by the server.
  // Blocks until the stream runs; throws PulseAudioError when the source does not exist, the
  // stream fails, or it does not run within `timeout`.
  std::unique_ptr<PulseAudioRecordStream> openRecordStream(
      const std::string& sourceName, std::uint32_t sampleRate, std::uint8_t channels,
      std::uint32_t framesPerRead, const std::string& streamName, PulseAudioRecordStream::Callbacks callbacks,
      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Subscribes to source, sink and server changes. Handlers run on the loop thread with the lock
  // held (the same rules as the stream callbacks); a lost connection is reported once as
  // Facility::connection / Type::lost. Returns a token for removeEventHandler.
  int addEventHandler(std::function<void(const PulseAudioEvent&)> handler);
  void removeEventHandler(int token);

  // The connection still works (it does not come back once lost; connect again).
  bool isConnected() const;

 private:
  struct Impl;
  explicit PulseAudioClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace murmelvane::platform
