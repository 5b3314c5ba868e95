// label: integration
// The tool's recorder on a volume that really fills up (a small private tmpfs): the recording fails
// at the first write the disk refuses, and its end still reaches the full disk (the health file says
// it stopped, error.txt says why), so neither `status` nor the application takes it for a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "cli/Output.h"
#include "cli/record/CLIAudioRecorder.h"
#include "cli/record/RecordingRun.h"
#include "core/session/InterruptedRecording.h"
#include "core/session/SessionFileNames.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "support/FakeCaptureBackend.h"
#include "support/SmallVolume.h"
#include "support/TestEnvironment.h"

namespace murmelvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;

TEST(CLIAudioRecorderFullDisk, TheEndOfARecordingTheDiskRefusedStillReachesTheDisk) {
  const auto volume = testing::SmallVolume::current();
  if (!volume) {
    const auto child = testing::SmallVolume::runCurrentTestInChild(std::uint64_t{4} << 20);
    if (!child) GTEST_SKIP() << "this machine offers no private mount namespace";
    EXPECT_TRUE(child->succeeded()) << child->standardOutput;
    return;
  }
  auto backend = std::make_shared<testing::FakeCaptureBackend>();
  backend->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone")});
  backend->setDefaultInput("mic");
  backend->setFormat("mic", {48000, 1, platform::SampleFormat::float32});
  platform::FakeClock clock;
  const fs::path folder = *volume / "Recordings/2026/12/14/10-00-00";
  fs::create_directories(folder);
  CLIAudioRecorder::Dependencies dependencies;
  dependencies.backend = backend;
  dependencies.clock = &clock;
  dependencies.availableDiskBytes = [](const fs::path&) -> std::optional<std::int64_t> { return std::nullopt; };
  auto recorder = std::make_unique<CLIAudioRecorder>(folder / SessionFileNames::recordingWAV, false, false, false,
                                                     std::move(dependencies));
  recorder->start();
  EXPECT_TRUE(fs::exists(folder / SessionFileNames::recordingReserve));
  const auto second = [&] {
    clock.advance(1s);
    backend->stream("mic")->deliverTone(1, 0.3f);
    recorder->waitUntilIdle();
  };
  second();
  EXPECT_FALSE(recorder->recordingError());

  testing::SmallVolume::fill(*volume);
  second();
  second();
  ASSERT_TRUE(recorder->recordingError());
  recorder->stop();

  // The health file ends as a stop does, with the disk full.
  const auto health = platform::JsonFile::readObject(folder / SessionFileNames::recordingHealth);
  ASSERT_TRUE(health.isObject()) << health.error;
  EXPECT_EQ(health.object.value("status", ""), "stopped");
  EXPECT_EQ(health.object.value("isRecording", true), false);
  // error.txt says why, as the command writes it.
  EXPECT_THROW(RecordingRun::failOnRecordingError(*recorder, Json::object(), 2, "now", true, "Recording failed:"),
               CommandFailure);
  const std::string error = testing::readFile(folder / SessionFileNames::error);
  EXPECT_NE(error.find("Failed to write audio"), std::string::npos) << error;
  recorder.reset();
  EXPECT_FALSE(fs::exists(folder / SessionFileNames::recordingReserve));
  // Nothing for the application's launch to take for a crash.
  EXPECT_FALSE(InterruptedRecording::inspect(folder, clock.now(), false, 0));
}

}  // namespace
}  // namespace murmelvane::cli
