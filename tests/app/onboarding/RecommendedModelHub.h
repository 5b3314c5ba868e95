// An engine whose Whisper service downloads from a loopback model hub: every model it may recommend
// on this machine is in the catalogue, and served (as the tiny model) once `serve` is called, so a
// test decides whether a download fails or succeeds.
#pragma once

#include <memory>
#include <string>

#include "app/root/ApplicationEngine.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeCaptureBackend.h"
#include "support/FakeHttpServer.h"
#include "support/FakeModelHub.h"
#include "support/TestEnvironment.h"
#include "support/TinyWhisperModel.h"

namespace murmelvane::testing {

class RecommendedModelHub {
 public:
  // The quiet engine's options over this hub and the sound server `backend`.
  app::ApplicationEngine::Options engineOptions(std::shared_ptr<FakeCaptureBackend> backend) const {
    app::ApplicationEngine::Options options;
    options.useDisplayKeys = false;
    options.refreshCalendar = false;
    options.captureBackend = std::move(backend);
    const auto hashes = platform::WhisperModelStore::hashesOfFile(tinyWhisperModelPath()).value();
    platform::Json files = platform::Json::object();
    for (const char* file : files_) files[file] = {{"sha1", hashes.sha1}};
    options.whisperCatalogue = platform::WhisperModelCatalogue::fromJson(platform::Json{{"files", files}});
    options.whisperHubBaseURL = server_.baseURL() + "/";
    return options;
  }

  void serve() {
    const std::string bytes = readFile(tinyWhisperModelPath());
    for (const char* file : files_) FakeModelHub::serve(server_, file, bytes);
  }

  const FakeHttpServer& server() const { return server_; }

 private:
  static constexpr const char* files_[] = {"ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q5_0.bin",
                                           "ggml-small.bin", "ggml-base.bin"};
  FakeHttpServer server_;
};

// A sound server with a microphone and the default output's monitor.
inline std::shared_ptr<FakeCaptureBackend> soundServerWithMicrophone() {
  auto backend = std::make_shared<FakeCaptureBackend>();
  backend->setAvailable(true);
  backend->setDevices({FakeCaptureBackend::device("mic", 1, "Built-in Microphone", true)});
  backend->setSystemAudioSource("speakers.monitor");
  return backend;
}

}  // namespace murmelvane::testing
