// The PulseAudio capture backend against a private server: devices without monitors, built-in by
// form factor, defaults, mute, streams in the device's own format, a device unloaded under a
// running stream, change events, and a listener added on a main thread that never waits for the
// server.
// label: integration
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MainThread.h"
#include "platform/ThreadChecks.h"
#include "platform/audio/AudioLevels.h"
#include "platform/audio/PulseCaptureBackend.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

// Collects what callbacks report, and lets the test wait for it.
class Recorder {
 public:
  void add(std::function<void()> change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, done);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

class PulseCaptureBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MURMELVANE_NEEDS_SESSION_SERVICE(pulse_.isRunning(), "PulseAudio");
    backend_ = std::make_unique<PulseCaptureBackend>("Murmelvane tests");
  }
  testing::PrivatePulseAudio pulse_;
  std::unique_ptr<PulseCaptureBackend> backend_;
};

TEST_F(PulseCaptureBackendTest, DevicesDefaultsAndTheOutputsMonitor) {
  pulse_.loadModule("module-sine-source",
                    "source_name=laptop frequency=300 source_properties=device.form_factor=internal");
  const auto devices = backend_->inputDevices();
  ASSERT_EQ(devices.size(), 2u);  // the monitor of "speakers" is no microphone
  EXPECT_EQ(devices[0].id, "microphone");
  EXPECT_FALSE(devices[0].isBuiltIn);
  EXPECT_EQ(devices[1].id, "laptop");
  EXPECT_TRUE(devices[1].isBuiltIn);
  EXPECT_EQ(AudioInputDevice::builtInDevice(devices)->id, "laptop");
  EXPECT_EQ(backend_->defaultInputDeviceUID(), "microphone");
  EXPECT_EQ(backend_->systemAudioSourceUID(), "speakers.monitor");
  EXPECT_TRUE(backend_->isAvailable());
  EXPECT_EQ(backend_->isInputMuted(devices[0].deviceID), false);
  pulse_.pactl({"set-source-mute", "microphone", "1"});
  EXPECT_EQ(backend_->isInputMuted(devices[0].deviceID), true);
  EXPECT_FALSE(backend_->isInputMuted(99999));
}

TEST_F(PulseCaptureBackendTest, AStreamDeliversTheDevicesOwnFormat) {
  Recorder events;
  std::size_t frames = 0;
  PcmFormat seen;
  float peak = 0;
  CaptureStreamCallbacks callbacks;
  callbacks.onBuffer = [&](PcmBuffer buffer) {
    events.add([&] {
      frames += buffer.frameCount();
      seen = buffer.format();
      peak = std::max(peak, AudioLevels::of(buffer).peak);
    });
  };
  auto stream = backend_->openStream("microphone", "test", std::move(callbacks));
  EXPECT_TRUE(stream->isRunning());
  EXPECT_EQ(stream->deviceUID(), "microphone");
  EXPECT_EQ(stream->format().sampleFormat, SampleFormat::float32);
  EXPECT_EQ(stream->format().sampleRate, 44100);  // the server's default rate, which the feed uses
  ASSERT_TRUE(events.waitFor([&] { return frames >= 44100; }));
  {
    std::lock_guard lock(events.mutex_);
    EXPECT_EQ(seen, stream->format());
    EXPECT_GT(peak, 0.1f);
  }
  stream.reset();
  std::size_t after = 0;
  {
    std::lock_guard lock(events.mutex_);
    after = frames;
  }
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(events.mutex_);
  EXPECT_EQ(frames, after);  // nothing arrives once the stream is gone

  EXPECT_THROW(backend_->openStream("no-such-device", "test", {}), murmelvane::Error);
}

TEST_F(PulseCaptureBackendTest, UnloadingTheDeviceEndsItsStreamAndIsReported) {
  const int module = pulse_.loadModule("module-sine-source", "source_name=headset frequency=500");
  Recorder events;
  std::string ended;
  int devicesChanged = 0;
  backend_->addListener([&](CaptureBackendEvent event) {
    if (event == CaptureBackendEvent::devicesChanged) events.add([&] { ++devicesChanged; });
  });
  CaptureStreamCallbacks callbacks;
  callbacks.onEnded = [&](const std::string& reason) { events.add([&] { ended = reason; }); };
  auto stream = backend_->openStream("headset", "test", std::move(callbacks));
  pulse_.unloadModule(module);
  ASSERT_TRUE(events.waitFor([&] { return !ended.empty() && devicesChanged > 0; }));
  EXPECT_FALSE(stream->isRunning());
  EXPECT_EQ(backend_->inputDevices().size(), 1u);
}

TEST_F(PulseCaptureBackendTest, DefaultChangesAreReported) {
  Recorder events;
  bool input = false;
  bool output = false;
  backend_->addListener([&](CaptureBackendEvent event) {
    if (event == CaptureBackendEvent::defaultInputChanged) events.add([&] { input = true; });
    if (event == CaptureBackendEvent::defaultOutputChanged) events.add([&] { output = true; });
  });
  std::this_thread::sleep_for(200ms);  // the first look at the defaults is the baseline
  pulse_.loadModule("module-null-sink", "sink_name=headphones");
  pulse_.loadModule("module-sine-source", "source_name=headset frequency=500");
  pulse_.pactl({"set-default-sink", "headphones"});
  pulse_.pactl({"set-default-source", "headset"});
  ASSERT_TRUE(events.waitFor([&] { return input && output; }));
  EXPECT_EQ(backend_->systemAudioSourceUID(), "headphones.monitor");
  EXPECT_EQ(backend_->defaultInputDeviceUID(), "headset");
}

// The application adds its listeners from the GUI thread: that must not wait for the sound server,
// yet the connection that brings the events is still made behind it.
TEST_F(PulseCaptureBackendTest, AListenerAddedOnTheMainThreadDoesNotWaitForTheServer) {
  MainThread::resetForTesting();
  Recorder events;
  int devicesChanged = 0;
  {
    // A round trip to the server here would end the test program.
    ThreadChecks::ScopedMainThreadMayNotBlock mayNotBlock;
    backend_->addListener([&](CaptureBackendEvent event) {
      if (event == CaptureBackendEvent::devicesChanged) events.add([&] { ++devicesChanged; });
    });
  }
  // Nothing here asks the backend anything: only the connection made for the listener can report
  // a device coming and going. Repeated until it has connected.
  bool reported = false;
  for (int attempt = 0; attempt < 100 && !reported; ++attempt) {
    pulse_.unloadModule(pulse_.loadModule("module-sine-source", "source_name=headset frequency=500"));
    reported = events.waitFor([&] { return devicesChanged > 0; }, 1s);
  }
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace murmelvane::platform
