// The PulseAudio client against the test session's private server: defaults, device lists, a real
// capture from the 440 Hz test source, and connection failures.
// label: integration
#include "platform/audio/PulseAudioClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

#include "support/TestEnvironment.h"

namespace murmelvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* nullSink = "murmelvane_null";
constexpr const char* testSource = "murmelvane_test_source";

class PulseAudioClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the private session these names do not exist and a desktop's own server would answer.
    if (std::getenv("MURMELVANE_IN_TEST_SESSION") == nullptr) {
      GTEST_SKIP() << "needs the private test session (scripts/with-test-session)";
    }
    client_ = PulseAudioClient::connect("Murmelvane tests");
  }

  std::unique_ptr<PulseAudioClient> client_;
};

double rootMeanSquare(const std::vector<float>& samples, std::size_t channels, std::size_t channel) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = channel; i < samples.size(); i += channels, ++count) sum += samples[i] * samples[i];
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// Frequency from sign changes: a sine crosses zero twice per period.
double zeroCrossingFrequency(const std::vector<float>& samples, std::size_t channels, std::size_t channel,
                             double sampleRate) {
  std::size_t crossings = 0;
  std::size_t frames = 0;
  bool previousPositive = samples[channel] >= 0;
  for (std::size_t i = channel; i < samples.size(); i += channels, ++frames) {
    const bool positive = samples[i] >= 0;
    if (positive != previousPositive) ++crossings;
    previousPositive = positive;
  }
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(frames) / sampleRate);
}

TEST_F(PulseAudioClientTest, ServerNamesTheSessionDevicesAsDefaults) {
  const auto info = client_->serverInfo();
  EXPECT_EQ(info.defaultSinkName, nullSink);
  EXPECT_EQ(info.defaultSourceName, testSource);
  EXPECT_FALSE(info.serverVersion.empty());
}

TEST_F(PulseAudioClientTest, ListsSinksAndSourcesWithMonitorsMarked) {
  const auto sinks = client_->listSinks();
  const auto sink =
      std::find_if(sinks.begin(), sinks.end(), [](const auto& s) { return s.name == nullSink; });
  ASSERT_NE(sink, sinks.end());
  EXPECT_EQ(sink->description, "Null");
  EXPECT_EQ(sink->monitorSourceName, std::string(nullSink) + ".monitor");
  EXPECT_GT(sink->sampleSpec.rate, 0u);

  const auto sources = client_->listSources();
  const auto monitor = std::find_if(sources.begin(), sources.end(),
                                    [&](const auto& s) { return s.name == sink->monitorSourceName; });
  ASSERT_NE(monitor, sources.end());
  EXPECT_TRUE(monitor->isMonitor);
  EXPECT_EQ(monitor->monitorOfSink, sink->index);

  const auto sine =
      std::find_if(sources.begin(), sources.end(), [](const auto& s) { return s.name == testSource; });
  ASSERT_NE(sine, sources.end());
  EXPECT_FALSE(sine->isMonitor);
  EXPECT_EQ(sine->monitorOfSink, std::nullopt);
  EXPECT_FALSE(sine->description.empty());
  EXPECT_EQ(sine->sampleSpec.rate, 48000u);
  EXPECT_GE(sine->sampleSpec.channels, 1u);
  EXPECT_FALSE(sine->sampleSpec.format.empty());
  EXPECT_NE(sine->index, monitor->index);
}

TEST_F(PulseAudioClientTest, RecordsTheTestToneAtTheRequestedFormat) {
  struct Case {
    std::string source;
    std::uint32_t rate;
    std::uint8_t channels;
  };
  const std::vector<Case> cases = {{testSource, 48000, 1}, {testSource, 16000, 2}, {"", 44100, 1}};
  for (const auto& testCase : cases) {
    SCOPED_TRACE((testCase.source.empty() ? "default source" : testCase.source) + " at " +
                 std::to_string(testCase.rate) + " Hz, " + std::to_string(testCase.channels) + " channels");
    const auto samples = client_->recordSamples(testCase.source, testCase.rate, testCase.channels, 300ms);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(testCase.rate * 3 / 10) * testCase.channels);
    for (std::size_t channel = 0; channel < testCase.channels; ++channel) {
      EXPECT_GT(rootMeanSquare(samples, testCase.channels, channel), 0.01) << "channel " << channel;
      const double frequency = zeroCrossingFrequency(samples, testCase.channels, channel, testCase.rate);
      EXPECT_NEAR(frequency, 440.0, 440.0 * 0.15) << "channel " << channel;
    }
  }
}

TEST_F(PulseAudioClientTest, MonitorOfAnIdleSinkRecordsSilence) {
  const auto samples = client_->recordSamples(std::string(nullSink) + ".monitor", 16000, 1, 200ms);
  ASSERT_EQ(samples.size(), 3200u);
  EXPECT_LT(rootMeanSquare(samples, 1, 0), 1e-4);
}

TEST_F(PulseAudioClientTest, RecordingFromAMissingSourceFails) {
  auto pending = std::async(std::launch::async, [&] {
    return client_->recordSamples("murmelvane_no_such_source", 16000, 1, 200ms);
  });
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready) << "recording from a missing source hung";
  try {
    pending.get();
    FAIL() << "expected an error";
  } catch (const PulseAudioError& error) {
    EXPECT_EQ(error.domain(), "PulseAudio");
    EXPECT_NE(error.description().find("murmelvane_no_such_source"), std::string::npos)
        << error.description();
  }
  // The connection stays usable after a failed stream.
  EXPECT_EQ(client_->serverInfo().defaultSinkName, nullSink);
}

TEST_F(PulseAudioClientTest, ConcurrentCallsFromSeveralThreads) {
  std::vector<std::future<std::size_t>> results;
  for (int i = 0; i < 4; ++i) {
    results.push_back(std::async(std::launch::async, [this] {
      std::size_t total = client_->listSources().size() + client_->listSinks().size();
      total += client_->recordSamples(testSource, 8000, 1, 100ms).size();
      return total;
    }));
  }
  for (auto& result : results) EXPECT_GE(result.get(), 800u + 3u);
}

TEST(PulseAudioConnectionTest, MissingServerFailsWithAnError) {
  testing::ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/murmelvane/pulse/native");
  auto pending =
      std::async(std::launch::async, [] { return PulseAudioClient::connect("Murmelvane tests", 2s); });
  ASSERT_EQ(pending.wait_for(60s), std::future_status::ready) << "connecting to a missing server hung";
  try {
    pending.get();
    FAIL() << "expected an error";
  } catch (const PulseAudioError& error) {
    EXPECT_EQ(error.domain(), "PulseAudio");
    EXPECT_NE(error.code(), 0);
    EXPECT_TRUE(error.description().starts_with("Could not connect to the sound server"))
        << error.description();
  }
}

TEST(PulseAudioConnectionTest, SilentServerFailsWhenTheTimeoutRunsOut) {
  // A socket that accepts connections into its backlog but never speaks: only the timeout ends it.
  const auto folder =
      std::filesystem::temp_directory_path() / ("murmelvane-pulse-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto socketPath = folder / "native";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  testing::ScopedEnvironment server("PULSE_SERVER", "unix:" + socketPath.string());
  auto pending =
      std::async(std::launch::async, [] { return PulseAudioClient::connect("Murmelvane tests", 500ms); });
  const auto status = pending.wait_for(60s);
  ::close(listener);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(status, std::future_status::ready) << "the connection timeout did not end the wait";
  try {
    pending.get();
    FAIL() << "expected an error";
  } catch (const PulseAudioError& error) {
    EXPECT_TRUE(error.description().starts_with("Could not connect to the sound server"))
        << error.description();
  }
}

}  // namespace
}  // namespace murmelvane::platform
