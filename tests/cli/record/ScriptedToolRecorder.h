// The tool's recorder on the scripted capture backend (one microphone, a fake clock, room to spare
// on the disk) recording into a session folder a test gives: for the tests of disks that fail or go
// away under it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "cli/record/CLIAudioRecorder.h"
#include "core/session/SessionFileNames.h"
#include "platform/Clock.h"
#include "support/FakeCaptureBackend.h"

namespace murmelvane::cli::testsupport {

struct ScriptedToolRecorder {
  explicit ScriptedToolRecorder(const std::filesystem::path& folder)
      : backend(std::make_shared<testing::FakeCaptureBackend>()) {
    backend->setDevices({testing::FakeCaptureBackend::device("mic", 1, "Microphone")});
    backend->setDefaultInput("mic");
    backend->setFormat("mic", {48000, 1, platform::SampleFormat::float32});
    std::filesystem::create_directories(folder);
    CLIAudioRecorder::Dependencies dependencies;
    dependencies.backend = backend;
    dependencies.clock = &clock;
    dependencies.availableDiskBytes = [](const std::filesystem::path&) -> std::optional<std::int64_t> {
      return 50'000'000'000;
    };
    recorder = std::make_unique<CLIAudioRecorder>(folder / SessionFileNames::recordingWAV, false, false, true,
                                                  std::move(dependencies));
  }

  // One more second of a tone, taken in by the recorder.
  void second() {
    clock.advance(std::chrono::seconds(1));
    backend->stream("mic")->deliverTone(1, 0.3f);
    recorder->waitUntilIdle();
  }

  std::shared_ptr<testing::FakeCaptureBackend> backend;
  platform::FakeClock clock;
  std::unique_ptr<CLIAudioRecorder> recorder;
};

}  // namespace murmelvane::cli::testsupport
