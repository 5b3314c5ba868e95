// Opt-in telemetry against a loopback server: consent and the environment switch, the allow-list
// and its fields, batching by count and delay, lost batches, the install identifier, the body and
// the endpoint setting.
// label: integration
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/diagnostics/AppDiagnosticsLogger.h"
#include "app/diagnostics/SystemFacts.h"
#include "app/telemetry/TelemetryService.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TempDir.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Json;
using platform::JsonFile;
using testing::FakeHttpServer;
using testing::FakeResponse;
using testing::ScopedEnvironment;

class TelemetryServiceTest : public ::testing::Test {
 protected:
  TelemetryServiceTest()
      : disable_(TelemetryService::disableVariable, std::nullopt),
        defaults_(platform::Preferences::appDomain),
        logger_(logs_.path(), AppDiagnosticsLogger::defaultMaxFileBytes) {
    server_.on("POST", "/v1/events", FakeResponse::json(202, "{}"));
  }

  void start(std::chrono::milliseconds flushDelay) {
    TelemetryTiming timing;
    timing.flushDelay = flushDelay;
    service_ = TelemetryService::create(defaults_, server_.baseURL() + "/v1/events", tasks_, nullptr, timing);
    service_->install(logger_);
  }
  void consent(bool enabled) { defaults_.set(TelemetryService::enabledKey, enabled); }
  void log(const std::string& event, AppDiagnosticsLogger::Fields fields = {}) {
    logger_.log("test", event, "info", fields);
  }
  // Sends what is pending and waits for the request count to reach `count`.
  bool flushAndWaitFor(std::size_t count) {
    service_->waitForQueue();
    service_->flushNow();
    service_->waitForQueue();
    return server_.waitForRequests(count, 10s);
  }
  Json body(std::size_t index) const { return JsonFile::parse(server_.requests().at(index).body); }
  static std::vector<std::string> events(const Json& body) {
    std::vector<std::string> names;
    for (const Json& event : body["events"]) names.push_back(event["event"]);
    return names;
  }

  testing::TemporaryHome home_;
  ScopedEnvironment disable_;
  platform::Preferences defaults_;
  platform::TempDir logs_;
  AppDiagnosticsLogger logger_;
  FakeHttpServer server_;
  // The batches' requests end before the server goes.
  platform::TaskRoot tasks_;
  std::shared_ptr<TelemetryService> service_;
};

TEST_F(TelemetryServiceTest, NothingIsQueuedWithoutConsent) {
  start(1h);
  log("app_launch");
  log("update_found");
  service_->waitForQueue();
  EXPECT_FALSE(defaults_.contains(TelemetryService::installIdKey));

  // Events before the consent were never queued: the first batch holds only the later one.
  consent(true);
  log("processing_error");
  ASSERT_TRUE(flushAndWaitFor(1));
  EXPECT_EQ(events(body(0)), std::vector<std::string>{"processing_error"});
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(TelemetryServiceTest, TheEnvironmentSwitchNeedsExactlyOne) {
  consent(true);
  start(1h);
  {
    ScopedEnvironment off(TelemetryService::disableVariable, "1");
    EXPECT_FALSE(service_->isEnabled());
    log("app_launch");
    service_->waitForQueue();
  }
  for (const char* value : {"true", "0", "yes"}) {
    ScopedEnvironment other(TelemetryService::disableVariable, value);
    EXPECT_TRUE(service_->isEnabled()) << value;
  }
  log("update_found");
  ASSERT_TRUE(flushAndWaitFor(1));
  EXPECT_EQ(events(body(0)), std::vector<std::string>{"update_found"});
}

TEST_F(TelemetryServiceTest, OnlyAllowedEventsWithTheirListedFieldsAreSent) {
  consent(true);
  start(1h);
  log("recording_started", {{"systemAudioEnabled", "true"}});
  log("overlay_occluded", {{"reason", "watchdog"}});
  log("voice_diarizer_model_downloaded");
  log("recording_stopped",
      {{"reason",
        "error: Could not open /home/ana/Documents/Murmelvane-App/2025/03/04/"
        "09-15 - Budget with ACME/recording.wav"},
       {"durationSeconds", "1800"},
       {"activeAlarms", "microphoneStalled"},
       {"sessionFolder", "/home/ana/Documents/Murmelvane-App/2025/03/04/09-15 - Budget"}});
  log("attribution_summary", {{"speakersStatus", "used"},
                              {"explanation", "Found the call window and who was speaking in 12 checks."},
                              {"remoteNamed", "12"}});
  log("overlay_occluded_rebuild", {{"reason", "occlusion-changed"}, {"recoveries", "3"}, {"screens", "2"}});
  ASSERT_TRUE(flushAndWaitFor(1));

  const Json sent = body(0);
  EXPECT_EQ(events(sent), (std::vector<std::string>{"recording_stopped", "attribution_summary",
                                                    "overlay_occluded_rebuild"}));
  EXPECT_EQ(sent["events"][0]["fields"],
            (Json{{"activeAlarms", "microphoneStalled"}, {"durationSeconds", "1800"}, {"reason", "error"}}));
  EXPECT_EQ(sent["events"][1]["fields"], (Json{{"remoteNamed", "12"}, {"speakersStatus", "used"}}));
  EXPECT_EQ(sent["events"][2]["fields"],
            (Json{{"reason", "occlusion-changed"}, {"recoveries", "3"}, {"screens", "2"}}));
  const std::string raw = server_.requests().at(0).body;
  EXPECT_EQ(raw.find("Budget"), std::string::npos);
  EXPECT_EQ(raw.find("/home/"), std::string::npos);
}

TEST_F(TelemetryServiceTest, ABatchLeavesAfterTheDelayWithTheEventsInOrder) {
  consent(true);
  start(300ms);
  log("app_launch", {{"processingMode", "hybrid"}, {"channelActivity", "true"}, {"callSpeaker", "false"}});
  log("update_found", {{"targetVersion", "1.16.0"}, {"targetBuild", "200"}});
  log("recording_alarm_cleared", {{"code", "microphoneStalled"}, {"origin", "microphone"}});
  ASSERT_TRUE(server_.waitForRequests(1, 10s));

  const auto request = server_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/events");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Compact, sorted keys, one object.
  EXPECT_TRUE(std::regex_match(
      request.body,
      std::regex(
          R"(^\{"appVersion":"[^"]+","arch":"[^"]+","events":\[.*\],"installId":"[0-9a-f-]{36}","kernelVersion":"\d+\.\d+\.\d+"\}$)")))
      << request.body;
  const Json sent = JsonFile::parse(request.body);
  EXPECT_EQ(events(sent),
            (std::vector<std::string>{"app_launch", "update_found", "recording_alarm_cleared"}));
  EXPECT_EQ(sent["appVersion"], *AppDiagnosticsLogger::currentAppVersion());
  EXPECT_EQ(sent["arch"], SystemFacts::architecture());
  EXPECT_EQ(sent["kernelVersion"], SystemFacts::kernelVersion());
  EXPECT_FALSE(sent.contains("macosVersion"));
  for (const Json& event : sent["events"]) {
    EXPECT_FALSE(event.contains("appVersion"));
    EXPECT_EQ(event.size(), 5u);
    EXPECT_EQ(event["cat"], "test");
    EXPECT_EQ(event["level"], "info");
    EXPECT_TRUE(std::regex_match(event["ts"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  }

  // The identifier is stored once and kept.
  const std::string installId = sent["installId"];
  EXPECT_EQ(defaults_.stringValue(TelemetryService::installIdKey), installId);
  log("update_found");
  ASSERT_TRUE(server_.waitForRequests(2, 10s));
  EXPECT_EQ(body(1)["installId"], installId);
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(TelemetryServiceTest, TheTwentiethEventLeavesAtOnceAndTheNextStartsANewBatch) {
  consent(true);
  start(1h);
  for (int i = 1; i <= 21; ++i) log("processing_error", {{"errorCode", std::to_string(i)}});
  ASSERT_TRUE(server_.waitForRequests(1, 10s));
  const Json first = body(0);
  ASSERT_EQ(first["events"].size(), 20u);
  EXPECT_EQ(first["events"][0]["fields"]["errorCode"], "1");
  EXPECT_EQ(first["events"][19]["fields"]["errorCode"], "20");

  ASSERT_TRUE(flushAndWaitFor(2));
  ASSERT_EQ(body(1)["events"].size(), 1u);
  EXPECT_EQ(body(1)["events"][0]["fields"]["errorCode"], "21");
}

TEST_F(TelemetryServiceTest, AFailedBatchIsLost) {
  server_.on("POST", "/v1/events", FakeResponse::json(500, "{\"error\":\"down\"}"));
  consent(true);
  start(1h);
  log("update_error", {{"code", "-1009"}});
  ASSERT_TRUE(flushAndWaitFor(1));

  server_.on("POST", "/v1/events", FakeResponse::json(202, "{}"));
  log("update_found");
  ASSERT_TRUE(flushAndWaitFor(2));
  EXPECT_EQ(events(body(1)), std::vector<std::string>{"update_found"});
}

TEST_F(TelemetryServiceTest, WithdrawingConsentDropsWhatIsPending) {
  consent(true);
  start(1h);
  log("app_launch");
  log("update_found");
  service_->waitForQueue();
  consent(false);
  service_->flushNow();
  service_->waitForQueue();

  consent(true);
  log("processing_error");
  ASSERT_TRUE(flushAndWaitFor(1));
  EXPECT_EQ(events(body(0)), std::vector<std::string>{"processing_error"});
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(TelemetryServiceTest, AnEmptyStoredIdentifierIsReplaced) {
  start(1h);
  defaults_.set(TelemetryService::installIdKey, "");
  const std::string identifier = service_->installId();
  EXPECT_TRUE(std::regex_match(
      identifier, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << identifier;
  EXPECT_EQ(defaults_.stringValue(TelemetryService::installIdKey), identifier);
  EXPECT_EQ(service_->installId(), identifier);
}

TEST_F(TelemetryServiceTest, EndpointComesFromTheSettingsOrALoopbackOverride) {
  const fs::path settings = platform::Paths::settingsFile();
  ScopedEnvironment clear(TelemetryService::baseURLVariable, std::nullopt);
  EXPECT_EQ(TelemetryService::configuredEndpoint(), "");

  testing::writeFile(settings, R"({"telemetryBaseURL": "https://telemetry.example.test/"})");
  EXPECT_EQ(TelemetryService::configuredEndpoint(), "https://telemetry.example.test/v1/events");

  testing::writeFile(settings, R"({"telemetryBaseURL": "http://telemetry.example.test"})");
  EXPECT_EQ(TelemetryService::configuredEndpoint(), "");

  testing::writeFile(settings, R"({"telemetryBaseURL": "https://telemetry.example.test"})");
  {
    ScopedEnvironment loopback(TelemetryService::baseURLVariable, "http://127.0.0.1:9");
    EXPECT_EQ(TelemetryService::configuredEndpoint(), "http://127.0.0.1:9/v1/events");
  }
  {
    ScopedEnvironment remote(TelemetryService::baseURLVariable, "http://collector.example.test");
    EXPECT_EQ(TelemetryService::configuredEndpoint(), "https://telemetry.example.test/v1/events");
  }
}

TEST_F(TelemetryServiceTest, WithoutAnEndpointNothingIsSent) {
  consent(true);
  auto service = TelemetryService::create(defaults_, "", tasks_, nullptr, {});
  service->install(logger_);
  log("app_launch");
  service->waitForQueue();
  service->flushNow();
  service->waitForQueue();
  // The server stands in for any host: it sees nothing.
  EXPECT_FALSE(server_.waitForRequests(1, 300ms));
}

// What the welcome flow and the Setup page promise: never names or meeting titles. The folder of a
// session carries its meeting's title, and error texts can carry that folder or an address.
TEST_F(TelemetryServiceTest, ABatchCarriesNoSessionPathTitleOrAddress) {
  const std::string title = "Budget review with Ana";
  const std::string folder = home_.path().string() + "/Documents/Murmelvane/2026/12/16/2026-12-16 " + title;
  ScopedEnvironment loopback(TelemetryService::baseURLVariable, server_.baseURL());
  consent(true);
  service_ = TelemetryService::create(defaults_, TelemetryService::configuredEndpoint(), tasks_, nullptr, {});
  service_->install(logger_);
  // Listed fields holding what should never leave, and unlisted fields that name the session.
  log("processing_error", {{"mode", "hybrid"},
                           {"errorDomain", "Could not read " + folder + "/recording.m4a"},
                           {"errorCode", "3"},
                           {"sessionFolder", folder},
                           {"title", title}});
  log("recording_stopped", {{"reason", folder + "/recording.wav vanished"},
                            {"durationSeconds", "61"},
                            {"activeAlarms", "ana.lopez@example.org"}});
  log("overlay_occluded_rebuild", {{"reason", "~/Meetings/" + title}, {"screens", "2"}});
  ASSERT_TRUE(flushAndWaitFor(1));
  const std::string sent = server_.requests().at(0).body;
  EXPECT_EQ(sent.find("Budget"), std::string::npos) << sent;
  EXPECT_EQ(sent.find(home_.path().string()), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Meetings"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("example.org"), std::string::npos) << sent;
  // The codes and counts still go.
  const Json sentBody = JsonFile::parse(sent);
  ASSERT_EQ(events(sentBody), (std::vector<std::string>{"processing_error", "recording_stopped",
                                                        "overlay_occluded_rebuild"}));
  EXPECT_EQ(sentBody["events"][0]["fields"]["errorCode"], "3");
  EXPECT_EQ(sentBody["events"][0]["fields"]["mode"], "hybrid");
  EXPECT_EQ(sentBody["events"][1]["fields"]["durationSeconds"], "61");
  EXPECT_EQ(sentBody["events"][2]["fields"]["screens"], "2");
}

}  // namespace
}  // namespace murmelvane::app
