// Every outside host the programs know, on this machine's loopback while it lives, for the
// benchmarks that start the programs: the update host, which the application asks at every launch,
// answers from a loopback server of the tests (404 for what it does not know, as when nothing is
// published), and so do telemetry, Gemini, OpenAI, Google's sign-in, API and upload hosts and the
// model downloads. A benchmark so measures nothing that leaves the machine, inside the test session
// or run by hand. Set before anything is started: the programs inherit it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/telemetry/TelemetryService.h"
#include "core/speakers/MeetTalkingClassConfig.h"
#include "platform/ai/GeminiClient.h"
#include "platform/ai/OpenAIClient.h"
#include "platform/google/GoogleEndpoints.h"
#include "platform/speech/WhisperModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::bench {

class LoopbackHosts {
 public:
  LoopbackHosts() {
    for (const char* variable :
         {MeetTalkingClassConfig::baseURLVariable, app::TelemetryService::baseURLVariable,
          platform::GeminiClient::baseURLEnvironmentKey, platform::OpenAIClient::baseURLEnvironmentKey,
          platform::GoogleEndpoints::oauthBaseVariable, platform::GoogleEndpoints::apiBaseVariable,
          platform::GoogleEndpoints::uploadBaseVariable, platform::WhisperModelStore::hubURLVariable}) {
      variables_.push_back(std::make_unique<testing::ScopedEnvironment>(variable, server_.baseURL()));
    }
  }

  testing::FakeHttpServer& server() { return server_; }

 private:
  testing::FakeHttpServer server_;
  std::vector<std::unique_ptr<testing::ScopedEnvironment>> variables_;
};

}  // namespace murmelvane::bench
